#include "core/Autotime.h"

#include "core/PrepareSelection.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrel {

namespace {

// Position steps per 60 degrees: a stored velocity v means v / 100 seconds per
// 170 steps.
constexpr double StepsPer60 = 170.0;

QString integerText(double x)
{
    return num::formatDouble(num::roundHalfEven(x));
}

int speedLevel(const Session& s)
{
    return std::clamp(s.speedLevel, 1, RobotConfig::Levels);
}

struct Mover
{
    double S, K, L;
    double v;
};

// One candidate fraction l of the search below, with the terms that depend on
// l alone: the same for every move, so worked out once.
struct Candidate
{
    double l;
    double shape, den;
    double boundK, boundL;
    // Whether A = 0 can be told from the numerator of A alone: with den in
    // (0, 1/16] and whole-number dK, dL, a numerator that is not zero is at
    // least 2^-66, far from the single precision zero.
    bool zeroByNumerator;
};

const std::vector<Candidate>& candidates()
{
    static const std::vector<Candidate> list = [] {
        constexpr double peak = 0.19246;
        std::vector<Candidate> out;
        for (float l = 0.01f; l <= 1.0f; l = l + 0.01f) {
            const double dl = l;
            const double l2 = std::pow(dl, 2), l3 = std::pow(dl, 3), l4 = std::pow(dl, 4);
            Candidate c;
            c.l = dl;
            c.shape = 2 * l3 - 3 * l2;
            c.den = l4 - 2 * l3 + l2;
            c.boundK = peak / c.den;
            c.boundL = 1.5 + peak * std::fabs(c.shape) / c.den;
            c.zeroByNumerator = c.den > 0.0 && c.den <= 0.0625 && dl >= 0.01;
            out.push_back(c);
        }
        return out;
    }();
    return list;
}

struct Split
{
    int mid = 0;
    float best = 3e38f;
};

Split searchSplit(const std::vector<Mover>& movers)
{
    Split out;
    // A candidate only counts when its T, the greatest over the servos, stays
    // below the best so far; T only grows servo by servo, so the servo that
    // set the last T is tried first and a candidate is dropped as soon as it
    // reaches the best. The result is the same as timing every servo.
    //
    // Servos that cannot reach the T found so far are not timed in full: the
    // speed of the path is dK x f + dL x g with |f| <= 0.19245 / den and
    // |g| <= 1.5 + 0.19245 |shape| / den on 0 <= tau <= 1 (2 tau (1 - tau)
    // (1 - 2 tau) peaks at sqrt(3) / 9), and the single precision steps stay
    // far within the 0.1 % margin of that bound. Whether A = 0 is still checked
    // for every servo, so such a candidate is left out as before.
    //
    // The outcome does not depend on the order the servos are timed in, only
    // the work does: the hardest servo is kept at the front of `order`.
    struct Delta
    {
        double dK, dL, absK, absL, v;
    };
    std::vector<Delta> order;
    order.reserve(movers.size());
    for (const Mover& m : movers)
        order.push_back(
            Delta{m.K - m.S, m.L - m.S, std::fabs(m.K - m.S), std::fabs(m.L - m.S), m.v});
    const std::size_t count = order.size();
    constexpr double margin = 1.001 / 17000.0;
    for (const Candidate& cand : candidates()) {
        const double dl = cand.l;
        const double shape = cand.shape;
        const double den = cand.den;
        const double boundK = cand.boundK;
        const double boundL = cand.boundL;
        float t = 0.0f;
        bool drop = false;
        std::size_t top = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const Delta& m = order[j];
            const double numerator = m.dK + shape * m.dL;
            // A cubic path (A = 0) has no quartic extremes to time; the
            // candidate is left out rather than divided by zero.
            if (cand.zeroByNumerator ? numerator == 0.0
                                     : static_cast<float>(numerator / den) == 0.0f) {
                drop = true;
                break;
            }
            if (j > 0 &&
                (m.absK * boundK + m.absL * boundL) * m.v * margin < static_cast<double>(t))
                continue;
            const float a = static_cast<float>(numerator / den);
            const double A = a;
            const float c = static_cast<float>(-2.0 * (m.dL + A));
            const double C = c;
            const float g = static_cast<float>(-1.5 * C - 2.0 * A);
            const double G = g;
            const float q =
                static_cast<float>(std::sqrt(C * C / (4.0 * A * A) - 2.0 * G / (3.0 * A)));
            const double half = C / (2.0 * A);
            float taus[2] = {static_cast<float>(-0.5 * (half + q)),
                             static_cast<float>(-0.5 * (half - q))};
            for (float& tau : taus) {
                if (!(tau >= 0.0f && tau <= 1.0f))
                    tau = 0.0f;
                const double x = tau;
                const float sp = static_cast<float>(
                    std::fabs(2.0 * G * x + 3.0 * C * x * x + 4.0 * A * x * x * x) * m.v / 17000.0);
                if (sp > t) {
                    t = sp;
                    top = j;
                }
            }
            if (!(t < out.best)) {
                drop = true;
                break;
            }
        }
        if (top != 0)
            std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top),
                        order.begin() + static_cast<std::ptrdiff_t>(top) + 1);
        if (drop)
            continue;
        if (t > 327.0f)
            t = 327.0f;
        out.mid = static_cast<int>(num::roundHalfEven(dl * static_cast<double>(t) * 100.0 + 0.5));
        out.best = t;
    }
    return out;
}

} // namespace

bool autotime(Session& s, QString* error)
{
    StepTable& g = s.grid;
    const int units = s.config.sscCount;
    const int lastRow = 3 + 8 * units;
    const int n = g.stepCount();
    const int a = g.cursorCol();
    if (a < 1 || a >= n) {
        g.setCursorCol(a + 1);
        return true;
    }
    g.setSelection(StepTable::InRow, lastRow, a, a + 1);
    if (a == 1 &&
        (s.config.operationMode == OperationMode::Easy || g.cell(StepTable::DtRow, 1) != u"0")) {
        const double startPose = units * 800.0 / (s.config.baudRate / 30.0);
        g.setCell(StepTable::DtRow, 1, integerText(0.5 + startPose));
    }
    g.setCursorCol(a + 1);
    const QString& inCell = g.cell(StepTable::InRow, a + 1);
    const auto code = num::readPrefixed(inCell);
    if (!code) {
        if (error)
            *error = QStringLiteral("Row %1 of step %2 is not a number: \"%3\".")
                         .arg(StepTable::InRow)
                         .arg(a + 1)
                         .arg(inCell);
        return false;
    }
    const double d = num::roundHalfEven(*code);
    if (d == 0) {
        g.setCursorCol(a + 2);
        return true;
    }
    if (d != 1 && d != 2 && d != 3)
        return true;

    // A three-point move needs its end column; one that has none (an In row
    // not normalised) is timed as the two-point step the generator builds.
    const bool three = d == 3 && a + 2 <= n;
    if (three)
        g.setSelectionCols(a, a + 2);
    WorkTable t;
    // The selection's cells, read straight from the table.
    if (!readColumns(g, a, three ? 3 : 2, units, t, error))
        return false;
    const int level = speedLevel(s);

    if (!three) {
        double longest = 0;
        int moving = 0;
        for (int r = StepTable::FirstServoRow; r <= lastRow; ++r) {
            const double p0 = t.at(1, r);
            const double p1 = t.at(2, r);
            if (p0 == p1)
                continue;
            ++moving;
            const double v = s.config.velocityAt(r, level);
            const double time = d == 1 ? std::fabs((p1 - p0) / StepsPer60 * v)
                                       : std::fabs(1.5 * (p1 - p0) * v / StepsPer60);
            longest = std::max(longest, time);
        }
        const double e = d == 1 ? longest + 0.5 + moving : longest + 0.5;
        const QString text = integerText(e);
        g.setCell(StepTable::DtRow, a + 1, text);
        stepboxes::showDt(s, text);
        return true;
    }

    std::vector<Mover> movers;
    for (int r = StepTable::FirstServoRow; r <= lastRow; ++r) {
        const double S = num::roundHalfEven(static_cast<double>(t.at(1, r)));
        const double K = num::roundHalfEven(static_cast<double>(t.at(2, r)));
        const double L = num::roundHalfEven(static_cast<double>(t.at(3, r)));
        if (S != K || S != L)
            movers.push_back(Mover{S, K, L, static_cast<double>(s.config.velocityAt(r, level))});
    }
    const Split split = searchSplit(movers);
    const int f = static_cast<int>(movers.size());
    g.setCell(StepTable::DtRow, a + 1, QString::number(split.mid));
    g.setCursorCol(a + 2);
    const double end =
        num::roundHalfEven(static_cast<double>(split.best) * 100.0 + f + 0.5 - split.mid);
    g.setCell(StepTable::DtRow, a + 2, end < 1 ? QStringLiteral("1") : num::formatDouble(end));
    g.setCursorCol(a + 1);
    stepboxes::showDt(s, g.cell(StepTable::DtRow, a + 1));
    g.setCursorCol(a + 2);
    return true;
}

bool autotimeAll(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    g.setCursorCol(1);
    QString error;
    bool ok = true;
    while (ok && g.cursorCol() < g.stepCount())
        ok = autotime(s, &error);
    g.recomputeTotalTimes();
    g.setCursor(row, col);
    g.setSelection(row, row, col, col);
    if (!ok) {
        s.status(QStringLiteral("Error. Time not set: ") + error);
        return false;
    }
    s.status(QStringLiteral("Time for moving all steps set.  "));
    return true;
}

bool autotimeSelection(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    if (!prepareSelection(s))
        return false;
    const int b = g.selection().startCol;
    const int c = g.selection().endCol;
    g.setCursorCol(b);
    QString error;
    bool ok = true;
    do
        ok = autotime(s, &error);
    while (ok && g.cursorCol() < c);
    g.recomputeTotalTimes();
    g.setCursorRow(row);
    g.setCursorCol(s.currentColumn);
    g.setSelection(StepTable::InRow, 3 + 8 * s.config.sscCount, b, c);
    if (!ok) {
        s.status(QStringLiteral("Error. Time not set: ") + error);
        return false;
    }
    s.status(QStringLiteral("Time for moving from %1 to %2 set.").arg(b).arg(c));
    s.state.requestFocus(FocusTarget::StepTable);
    return true;
}

} // namespace kavrel
