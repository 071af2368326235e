#include "core/Autotime.h"

#include "core/InParts.h"
#include "core/Numbers.h"
#include "core/PrepareSelection.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <cmath>
#include <optional>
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

// The steps Autotime () times one after the other from a cursor column, worked
// out from the cells without writing them, and written afterwards in one
// batch. The outcome is that of calling Autotime () in a loop: the same dT
// texts, the same text last copied into the dT box, the same cursor column at
// the end and the same error where a cell is not a number.
//
// Where the cursor goes depends on the In codes alone, so the course of the
// walk is found first from the In row; the steps it times read only their own
// columns, so they are timed independently (on several threads for a long
// table), each column read once; the first step whose columns hold a cell
// that is not a number ends the walk where Autotime () would have stopped.
// The texts of the results are made as they are found, on the same threads.
//
// Asked to, the walk reads every column of a block instead, in order and in
// parts, and hands each one to BlockCells as well, so that the block's stream
// opens without reading its cells again.
class Walk
{
public:
    // A dT result: the cell gets formatDouble(value), `text`, unless it
    // already holds it (`text` null).
    struct Write
    {
        int col;
        double value;
        QString text;
    };

    explicit Walk(const Session& s)
        : g_(s.grid), units_(s.config.sscCount), lastRow_(3 + 8 * units_), n_(g_.stepCount()),
          easy_(s.config.operationMode == OperationMode::Easy),
          startPose_(units_ * 800.0 / (s.config.baudRate / 30.0))
    {
        const int level = speedLevel(s);
        velocity_.resize(static_cast<std::size_t>(std::max(lastRow_ + 1, 0)), 0.0);
        for (int r = StepTable::FirstServoRow; r <= lastRow_; ++r)
            velocity_[static_cast<std::size_t>(r)] = s.config.velocityAt(r, level);
    }

    // Autotime () from cursor column `from` while the cursor column is below
    // `end` (`once`: at least once, as Autotime Selection does). `cells`,
    // when given, is reset to columns first..last and takes each of them.
    void run(int from, int end, bool once, BlockCells* cells = nullptr, int first = 0, int last = 0)
    {
        plan(from, end, once);
        if (cells) {
            cells->reset(first, last - first + 1, units_);
            timeColumns(*cells, first, last);
        } else {
            timeAll();
        }
        gather();
    }

    const std::vector<Write>& writes() const { return writes_; }
    // The column whose result was copied into the dT box last (0: none).
    int shownColumn() const { return shownCol_; }
    double shownValue() const { return shown_; }
    int cursor() const { return cursor_; }
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    // A step that reads its columns: a and a + 1 (and a + 2 for a three-point
    // move), timed by code d into a + 1 (and a + 2).
    struct Timed
    {
        int a;
        int d;
        bool three;
        // The walk wrote column a's dT before this step reads it.
        bool dtWritten;
        // The first cell the step reads that is not a number (row 0: none).
        int badRow = 0, badCol = 0;
        double first = 0, second = 0;
        // Their texts, null where the cell already holds it.
        QString firstText{}, secondText{};
    };

    // The columns a worker reads, each once: the steps ask for columns in
    // ascending order, three at most at a time.
    struct Column
    {
        int col = -1;
        // The first row 1..lastRow whose cell is not a number (0: none),
        // the first such row but the dT row, and the first but the dT and
        // tT rows.
        int bad = 0, badBelowDt = 0, badElsewhere = 0;
        // Rows 1..lastRow at [0..lastRow - 1].
        std::vector<float> values;
        float at(int row) const { return values[static_cast<std::size_t>(row - 1)]; }
    };
    struct Reader
    {
        Column window[3];
        std::vector<Mover> movers;
    };

    int clampColumn(int col) const { return std::clamp(col, 0, std::max(g_.columnCount() - 1, 0)); }

    // The course: Autotime ()'s moves of the cursor, which follow the In
    // codes, and the steps it times, up to an In code that is not a number.
    void plan(int from, int end, bool once)
    {
        int cursor = clampColumn(from);
        readCodes(cursor + 1, std::min(n_, std::max(end, cursor + 1)));
        int lastWritten = 0;
        const auto step = [&] {
            const int a = cursor;
            if (a < 1 || a >= n_) {
                cursor = clampColumn(a + 1);
                return true;
            }
            if (a == 1 && (easy_ || g_.cell(StepTable::DtRow, 1) != u"0")) {
                startPoseWritten_ = true;
                lastWritten = 1;
            }
            cursor = clampColumn(a + 1);
            const auto code = codeOf(a + 1);
            if (!code) {
                codeError_ = QStringLiteral("Row %1 of step %2 is not a number: \"%3\".")
                                 .arg(StepTable::InRow)
                                 .arg(a + 1)
                                 .arg(g_.cell(StepTable::InRow, a + 1));
                return false;
            }
            const double d = num::roundHalfEven(*code);
            if (d == 0) {
                cursor = clampColumn(a + 2);
                return true;
            }
            if (d != 1 && d != 2 && d != 3)
                return true;
            const bool three = d == 3 && a + 2 <= n_;
            timed_.push_back(Timed{a, static_cast<int>(d), three, lastWritten == a});
            lastWritten = three ? a + 2 : a + 1;
            if (three)
                cursor = clampColumn(a + 2);
            return true;
        };
        if (once || cursor < end)
            while (step() && cursor < end) {
            }
        plannedCursor_ = cursor;
    }

    // The In codes of columns first..last as the walk reads them, read
    // ahead at once (on several threads for a long table); others are read
    // when asked for.
    void readCodes(int first, int last)
    {
        codesFrom_ = first;
        codes_.resize(static_cast<std::size_t>(std::max(last - first + 1, 0)));
        inParts(static_cast<std::ptrdiff_t>(codes_.size()), 2048,
                [this](std::ptrdiff_t from, std::ptrdiff_t to) {
                    for (std::ptrdiff_t i = from; i < to; ++i)
                        codes_[static_cast<std::size_t>(i)] = num::readPrefixed(
                            g_.cell(StepTable::InRow, codesFrom_ + static_cast<int>(i)));
                });
    }
    std::optional<double> codeOf(int col) const
    {
        const auto i = static_cast<std::size_t>(col - codesFrom_);
        if (col >= codesFrom_ && i < codes_.size())
            return codes_[i];
        return num::readPrefixed(g_.cell(StepTable::InRow, col));
    }

    void timeAll()
    {
        // Below some 512 steps a part another thread is not worth starting.
        inParts(static_cast<std::ptrdiff_t>(timed_.size()), 512,
                [this](std::ptrdiff_t first, std::ptrdiff_t last) { timeRange(first, last); });
    }

    void timeRange(std::ptrdiff_t first, std::ptrdiff_t last)
    {
        Reader r = reader();
        for (std::ptrdiff_t i = first; i < last; ++i)
            time(timed_[static_cast<std::size_t>(i)], r);
    }

    Reader reader() const
    {
        Reader reader;
        for (Column& c : reader.window)
            c.values.resize(static_cast<std::size_t>(std::max(lastRow_, 0)));
        return reader;
    }

    // Column `col` of the table, every row read (a cell that is not a
    // number reads 0).
    const Column& column(Reader& reader, int col) const
    {
        Column& c = reader.window[static_cast<std::size_t>(col % 3)];
        if (c.col != col) {
            c.col = col;
            c.bad = c.badBelowDt = c.badElsewhere = 0;
            for (int r = 1; r <= lastRow_;) {
                const int bad = readColumnCells(g_, col, r, lastRow_, c.values.data() + (r - 1));
                if (bad == 0)
                    break;
                c.values[static_cast<std::size_t>(bad - 1)] = 0.0f;
                if (!c.bad)
                    c.bad = bad;
                if (!c.badBelowDt && bad != StepTable::DtRow)
                    c.badBelowDt = bad;
                if (bad != StepTable::DtRow && bad != StepTable::TtRow) {
                    c.badElsewhere = bad;
                    break;
                }
                r = bad + 1;
            }
        }
        return c;
    }

    // Every column first..last (table columns) read once, in order and in
    // parts, each handed to `cells`; the steps are timed from the columns
    // read. The timed steps a part takes are those starting in its columns,
    // which read at most two columns past them.
    void timeColumns(BlockCells& cells, int first, int last)
    {
        if (!timed_.empty()) {
            first = std::min(first, timed_.front().a);
            last = std::max(last, timed_.back().a);
        }
        const int blockFirst = cells.firstColumn();
        const int blockLast = blockFirst + cells.columns() - 1;
        inParts(last - first + 1, BlockCells::PartColumns,
                [&](std::ptrdiff_t from, std::ptrdiff_t to) {
                    Reader r = reader();
                    const int lo = first + static_cast<int>(from);
                    const int hi = first + static_cast<int>(to) - 1;
                    auto step = std::lower_bound(timed_.begin(), timed_.end(), lo,
                                                 [](const Timed& t, int col) { return t.a < col; });
                    for (int col = lo; col <= hi; ++col) {
                        if (col >= blockFirst && col <= blockLast) {
                            const Column& c = column(r, col);
                            const float* next =
                                col + 1 <= blockLast ? column(r, col + 1).values.data() : nullptr;
                            const float* afterNext =
                                col + 2 <= blockLast ? column(r, col + 2).values.data() : nullptr;
                            cells.take(col - blockFirst + 1, c.values.data(), next, afterNext,
                                       c.badElsewhere == 0);
                        }
                        for (; step != timed_.end() && step->a == col; ++step)
                            time(*step, r);
                    }
                });
    }

    void time(Timed& t, Reader& reader) const
    {
        const int a = t.a;
        // The columns as readColumns reads them at this point of the walk.
        for (int i = 0; i < (t.three ? 3 : 2); ++i) {
            const Column& c = column(reader, a + i);
            const int bad = i == 0 && t.dtWritten ? c.badBelowDt : c.bad;
            if (bad) {
                t.badRow = bad;
                t.badCol = a + i;
                return;
            }
        }
        const Column& c0 = column(reader, a);
        const Column& c1 = column(reader, a + 1);
        if (!t.three && t.d == 2) {
            // Dividing by the same positive number keeps the order of the
            // values, so the greatest quotient is that of the greatest
            // dividend: one division for the step.
            double widest = 0;
            for (int r = StepTable::FirstServoRow; r <= lastRow_; ++r) {
                const double p0 = c0.at(r);
                const double p1 = c1.at(r);
                const double v = velocity_[static_cast<std::size_t>(r)];
                widest = std::max(widest, std::fabs(1.5 * (p1 - p0) * v));
            }
            t.first = num::roundHalfEven(widest / StepsPer60 + 0.5);
            t.firstText = textFor(a + 1, t.first);
            return;
        }
        if (!t.three) {
            const int d = t.d;
            double longest = 0;
            int moving = 0;
            for (int r = StepTable::FirstServoRow; r <= lastRow_; ++r) {
                const double p0 = c0.at(r);
                const double p1 = c1.at(r);
                if (p0 == p1)
                    continue;
                ++moving;
                const double v = velocity_[static_cast<std::size_t>(r)];
                const double time = d == 1 ? std::fabs((p1 - p0) / StepsPer60 * v)
                                           : std::fabs(1.5 * (p1 - p0) * v / StepsPer60);
                longest = std::max(longest, time);
            }
            const double e = d == 1 ? longest + 0.5 + moving : longest + 0.5;
            t.first = num::roundHalfEven(e);
            t.firstText = textFor(a + 1, t.first);
            return;
        }
        const Column& c2 = column(reader, a + 2);
        std::vector<Mover>& movers = reader.movers;
        movers.clear();
        for (int r = StepTable::FirstServoRow; r <= lastRow_; ++r) {
            const double S = num::roundHalfEven(static_cast<double>(c0.at(r)));
            const double K = num::roundHalfEven(static_cast<double>(c1.at(r)));
            const double L = num::roundHalfEven(static_cast<double>(c2.at(r)));
            if (S != K || S != L)
                movers.push_back(Mover{S, K, L, velocity_[static_cast<std::size_t>(r)]});
        }
        const Split split = searchSplit(movers);
        const int f = static_cast<int>(movers.size());
        t.first = split.mid;
        const double end =
            num::roundHalfEven(static_cast<double>(split.best) * 100.0 + f + 0.5 - split.mid);
        t.second = end < 1 ? 1.0 : end;
        t.firstText = textFor(a + 1, t.first);
        t.secondText = textFor(a + 2, t.second);
    }

    // The text dT cell `col` gets for `value`; null when it holds it already.
    QString textFor(int col, double value) const
    {
        if (num::formatsAs(g_.cell(StepTable::DtRow, col), value))
            return QString();
        return num::formatDouble(value);
    }

    // The results in the order Autotime () writes them, up to the first step
    // that cannot read its columns.
    void gather()
    {
        if (startPoseWritten_) {
            const double value = num::roundHalfEven(0.5 + startPose_);
            writes_.push_back(Write{1, value, textFor(1, value)});
        }
        writes_.reserve(writes_.size() + timed_.size());
        for (Timed& t : timed_) {
            if (t.badRow) {
                error_ = cellNotANumber(g_, t.badRow, t.badCol);
                cursor_ = clampColumn(t.a + 1);
                return;
            }
            writes_.push_back(Write{t.a + 1, t.first, std::move(t.firstText)});
            if (t.three)
                writes_.push_back(Write{t.a + 2, t.second, std::move(t.secondText)});
            shownCol_ = t.a + 1;
            shown_ = t.first;
        }
        error_ = codeError_;
        cursor_ = plannedCursor_;
    }

    const StepTable& g_;
    const int units_;
    const int lastRow_;
    const int n_;
    const bool easy_;
    const double startPose_;
    std::vector<double> velocity_;
    std::vector<std::optional<double>> codes_;
    int codesFrom_ = 0;
    std::vector<Timed> timed_;
    bool startPoseWritten_ = false;
    QString codeError_;
    int plannedCursor_ = 0;
    std::vector<Write> writes_;
    int shownCol_ = 0;
    double shown_ = 0;
    int cursor_ = 0;
    QString error_;
};

// Writes what the walk found as Autotime () would have left it: the dT cells,
// the dT box (with the cursor on the column shown, as when it was copied) and
// the cursor column where the walk ended.
void apply(Session& s, const Walk& walk)
{
    StepTable& g = s.grid;
    for (const Walk::Write& w : walk.writes())
        if (!w.text.isNull())
            g.setCell(StepTable::DtRow, w.col, w.text);
    if (walk.shownColumn() > 0) {
        g.setCursorCol(walk.shownColumn());
        stepboxes::showDt(s, num::formatDouble(walk.shownValue()));
    }
    g.setCursorCol(walk.cursor());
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

bool autotimeAll(Session& s, BlockCells* cells)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    g.setCursorCol(1);
    Walk walk(s);
    walk.run(g.cursorCol(), g.stepCount(), false, cells, 1, g.stepCount());
    apply(s, walk);
    g.recomputeTotalTimes();
    g.setCursor(row, col);
    g.setSelection(row, row, col, col);
    if (!walk.ok()) {
        s.status(QStringLiteral("Error. Time not set: ") + walk.error());
        return false;
    }
    s.status(QStringLiteral("Time for moving all steps set.  "));
    return true;
}

bool autotimeSelection(Session& s, BlockCells* cells)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    if (cells)
        cells->clear();
    if (!prepareSelection(s))
        return false;
    const int b = g.selection().startCol;
    const int c = g.selection().endCol;
    g.setCursorCol(b);
    Walk walk(s);
    walk.run(g.cursorCol(), c, true, cells, b, c);
    apply(s, walk);
    g.recomputeTotalTimes();
    g.setCursorRow(row);
    g.setCursorCol(s.currentColumn);
    g.setSelection(StepTable::InRow, 3 + 8 * s.config.sscCount, b, c);
    if (!walk.ok()) {
        s.status(QStringLiteral("Error. Time not set: ") + walk.error());
        return false;
    }
    s.status(QStringLiteral("Time for moving from %1 to %2 set.").arg(b).arg(c));
    s.state.requestFocus(FocusTarget::StepTable);
    return true;
}

} // namespace kavrel
