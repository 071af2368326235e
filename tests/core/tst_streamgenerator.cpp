/*
 * Checks the builder that turns a block of step columns into a stream of three-byte servo
 * commands, and the reader that hands out the same stream in pieces. Expected bytes come from
 * short streams written out by hand, from golden export files, and from a slow reference model
 * that applies the rules servo by servo to blocks drawn from fixed seeds. The builder's result
 * then serves as the yardstick for the pieces, whether they are opened from text, parsed cells, a
 * step table or gathered cells, and refused input must give the same reason in each form. Other
 * checks go through the session calls, which also touch the session's stored stream and report
 * progress.
 */
#include "core/DataFile.h"
#include "core/Session.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"
#include "support/FakeFrontend.h"
#include "support/GoldenCases.h"
#include "support/StepBlock.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace kavrel;
using kavrel::test::blockText;
using kavrel::test::commands;
using kavrel::test::holds;
using kavrel::test::StepColumn;

namespace {

// Column 1 of the worked examples: servo 0 at 100, the others at 50.
StepColumn first(const QString& dt = QStringLiteral("0"))
{
    // The code 2 here chooses nothing, because a step takes its code from the column after its
    // start. Column 1 only gives the starting pose, and its dT decides whether that pose is sent.
    return StepColumn{QStringLiteral("2"), dt, {100}};
}

StepColumn col(const char* in, const char* dt, QList<int> servos)
{
    return StepColumn{QString::fromLatin1(in), QString::fromLatin1(dt), servos};
}

// Gives the commands that open a stream when column 1 has a dT above 0: one for each servo in
// ascending order, moving or not. Servos beyond the list take `rest`, so startPose({100}) is servo
// 0 at 100 and servos 1 to 7 at 50.
QByteArray startPose(const QList<int>& servos, int count = 8, int rest = 50)
{
    QByteArray out;
    for (int s = 0; s < count; ++s)
        out += commands({{s, s < servos.size() ? servos[s] : rest}});
    return out;
}

// A second, literal model of the stream rules, written from the rules alone
// with plain loops over every servo, so that the generator's faster form is
// checked against it on many blocks.
namespace ref {

struct Block
{
    // Each unit carries 8 servos, numbered on through the units, so servo 15 is the last one of
    // unit 2.
    int units = 1;
    QList<StepColumn> cols; // In code, dT, servo positions
};

// Columns and rows count from 1 and servos from 0. build() appends to out_ and adds to `clamped`
// without resetting either, so a model serves for one build.
class Model
{
public:
    // The block must outlive the model.
    Model(const Block& b, int baud) : b_(b), servos_(8 * b.units), baud_(baud) {}

    // Walks the block with i as the column a step starts from. The code is read from column i + 1,
    // and a code 3 step uses up two columns because its end pose lies in i + 2. A block given to
    // the model must therefore not have a 3 in its last column, and the block generators here keep
    // to that.
    QByteArray build()
    {
        const int n = int(b_.cols.size());
        // The start pose goes out once, however large the dT of column 1 is. With a dT of 0 the
        // stream begins directly with the first step.
        if (dt(1) > 0)
            for (int s = 0; s < servos_; ++s)
                emit(s, int(pos(1, s)));
        int i = 1;
        while (i < n) {
            const int c = int(code(i + 1));
            if (c == 1) {
                speedConstant(i);
                i += 1;
            } else if (c == 3) {
                threePoint(i);
                i += 2;
            } else if (c == 69) {
                passes69(i);
                i += 1;
            } else {
                // Any other code, such as 0 or 7, is treated as code 2.
                twoPoint(i);
                i += 1;
            }
        }
        return out_;
    }
    int clamped = 0; // code 3 positions raised to lo or lowered to hi

private:
    static double rnd(double x) { return std::nearbyint(x); } // ties to even
    // Values pass through float before the formulas widen them to double. Computing straight in
    // double could round a borderline position or Tick count differently from the expected stream.
    float cell(int col, int row) const
    {
        const StepColumn& c = b_.cols[col - 1];
        const QString text = row == 1 ? c.in : c.dt;
        return float(std::floor(text.toDouble()));
    }
    float code(int col) const { return cell(col, 1); }
    float dt(int col) const { return cell(col, 2); }
    float pos(int col, int s) const
    {
        const StepColumn& c = b_.cols[col - 1];
        return float(s < c.servos.size() ? c.servos[s] : c.rest);
    }
    // A command is the byte 255, the servo number and the position. Both values must already lie
    // in 0 to 255, because the casts would cut anything else down without notice.
    void emit(double s, double p)
    {
        out_.append(char(255));
        out_.append(char(int(s)));
        out_.append(char(int(p)));
    }

    // Straight-line motion in passes over the moving servos. k is the number of the next command
    // and also the point in time the position is computed for, so within one pass each servo that
    // sends moves the time on for the next. The loop sends E - u commands and the u targets
    // follow, which makes E in total. The loop stops only after a command, so at least one goes
    // out even when u is E or more.
    void speedConstant(int i)
    {
        const int t = i + 1;
        std::vector<bool> moving(servos_);
        std::vector<double> last(servos_), present(servos_);
        int u = 0;
        for (int s = 0; s < servos_; ++s) {
            moving[s] = pos(i, s) != pos(t, s);
            present[s] = last[s] = rnd(pos(i, s));
            u += moving[s];
        }
        // A second holds baud / 30 Ticks, one for each three-byte command: 80 at 2400 baud and 320
        // at 9600. The count is floored, so dT 7 at 2400 baud gives 5.6 and then 5.
        double E = std::floor(double(dt(t)) / 100 * (baud_ / 30.0));
        // E divides below, and a dT of 0 still has to send something. With E = 1 the first moving
        // servo goes to its target at k = 1, and then the targets are sent, so that servo's
        // command appears twice.
        if (E == 0)
            E = 1;
        int k = 1;
        for (bool done = false; !done;) {
            bool any = false;
            for (int s = 0; s < servos_ && !done; ++s) {
                if (!moving[s])
                    continue;
                const double S = pos(i, s), T = pos(t, s);
                // With 100 to 120 and E = 8 the steps are 2.5 each: 102.5 becomes 102 and 107.5
                // becomes 108, since ties go to the even number.
                const double p = rnd(S + (T - S) * k / E);
                present[s] = p;
                if (p != last[s]) {
                    emit(s, p);
                    any = true;
                    ++k;
                    // The last u Ticks are kept free for the targets. The test stands right after
                    // the command, so a pass may break off in the middle and leave its later
                    // servos to the final loop.
                    if (k > E - u)
                        done = true;
                    else
                        last[s] = p;
                }
            }
            // A pass in which no rounded position changed would leave k where it is and never end.
            // Servo 0 is sent again at its present position to fill that Tick. A pause, with no
            // moving servo at all, consists entirely of these fillers.
            if (!done && !any) {
                emit(0, present[0]);
                ++k;
                done = k > E - u;
            }
        }
        for (int s = 0; s < servos_; ++s)
            if (moving[s])
                emit(s, pos(t, s));
    }

    // Smooth motion in which the moving servos take turns, one command to a Tick. The first v - g
    // Ticks go round robin and the last g send the targets. With g at or above v the round robin
    // is skipped and g commands are sent, even though that is more than v.
    void twoPoint(int i)
    {
        const int t = i + 1;
        // Here the Tick count rounds half up, unlike code 1: dT 7 at 2400 baud gives 5.6 + 0.5,
        // floored to 6. A count of 0 leaves the step out, so the next step starts from this step's
        // end pose without that pose having been sent.
        const double v = std::floor(0.5 + double(dt(t)) / 100 * (baud_ / 30.0));
        if (v == 0)
            return;
        std::vector<bool> moving(servos_);
        std::vector<double> last(servos_);
        int g = 0;
        for (int s = 0; s < servos_; ++s) {
            moving[s] = pos(i, s) != pos(t, s);
            last[s] = rnd(pos(i, s));
            g += moving[s];
        }
        // A pause must return here, because the search for a moving servo below would never end
        // without one.
        if (g == 0) {
            for (int k = 1; k <= v; ++k)
                emit(0, pos(i, 0));
            return;
        }
        // The turn moves on before it is used, so servo 0 is looked at last in the first round.
        // The position in the round carries over from Tick to Tick.
        int s = 0;
        for (int k = 1; k <= v - g; ++k) {
            // The share of the way covered at Tick k is 3(k/v)^2 - 2(k/v)^3, which starts and ends
            // at rest. For v = 8 and k = 1 it is 0.043, so a move from 100 to 120 stands at 100.86
            // and sends 101. At k = 2 it is 0.156, which sends 103.
            const double o =
                3 / std::pow(v, 2) * std::pow(k, 2) - 2 / std::pow(v, 3) * std::pow(k, 3);
            // A servo whose rounded position has not changed passes its turn to the next. For 100
            // to 120 and 50 to 60 at k = 1, servo 1 is at 50.43, still 50, so servo 0 sends 101.
            // At k = 2 servo 1 is at 51.56 and sends 52.
            for (int tried = 0;;) {
                do
                    s = (s + 1) % servos_;
                while (!moving[s]);
                const double p = rnd(pos(i, s) + (double(pos(t, s)) - pos(i, s)) * o);
                if (p != last[s]) {
                    emit(s, p);
                    last[s] = p;
                    break;
                }
                // After g tries each moving servo has been looked at once and none has changed.
                // The one tried last repeats its position, so the Tick is still filled and the
                // next search starts after it.
                if (++tried == g) {
                    emit(s, p);
                    break;
                }
            }
        }
        for (int m = 0; m < servos_; ++m)
            if (moving[m])
                emit(m, pos(t, m));
    }

    void threePoint(int i)
    {
        const int t = i + 1, w = i + 2;
        // When only one of the two dTs is 0, it is replaced by 0.01 s below instead. A zero first
        // time, or a middle time equal to the end time, would make the divisor of a4 zero.
        if (dt(t) == 0 && dt(w) == 0)
            return;
        // em is the time of the middle pose and u that of the end pose, both in seconds from the
        // start. They are rounded to float first and widened afterwards, and the comparison of U
        // with Em needs both as float.
        const float Em = dt(t) == 0 ? 0.01f : float(double(dt(t)) / 100);
        float U = float(Em + double(dt(w)) / 100);
        if (U == Em)
            U = float(Em + 0.01);
        const double em = Em, u = U;
        std::vector<bool> moving(servos_);
        std::vector<double> last(servos_), present(servos_), lo(servos_), hi(servos_), a2(servos_),
            a3(servos_), a4(servos_);
        int F = 0;
        for (int s = 0; s < servos_; ++s) {
            const double S = pos(i, s), K = pos(t, s), L = pos(w, s);
            // Comparing with both later poses keeps a servo that returns to its start, such as
            // 100, 120, 100, among the moving ones.
            moving[s] = S != K || S != L;
            present[s] = last[s] = rnd(S);
            if (!moving[s])
                continue;
            ++F;
            lo[s] = std::min({rnd(S), rnd(K), rnd(L)});
            hi[s] = std::max({rnd(S), rnd(K), rnd(L)});
            // With x(t) = S + a2 t^2 + a3 t^3 + a4 t^4, the start position and the rest at the
            // start hold by form. The three factors then follow from x(em) = K, x(u) = L and zero
            // speed at u. The divisor equals em^2 u^3 (u - em)^2. For 100, 120, 100 with both dTs
            // 5 at 2400 baud, a4 is 3.2 million and the first Tick, at 0.0125 s, gives 103.83,
            // sent as 104.
            a4[s] = (std::pow(u, 3) * (K - S) +
                     (2 * std::pow(em, 3) - 3 * std::pow(em, 2) * u) * (L - S)) /
                    (std::pow(em, 4) * std::pow(u, 3) - 2 * std::pow(em, 3) * std::pow(u, 4) +
                     std::pow(em, 2) * std::pow(u, 5));
            a3[s] = -2 * (L - S + a4[s] * std::pow(u, 4)) / std::pow(u, 3);
            a2[s] = -1.5 * a3[s] * u - 2 * a4[s] * std::pow(u, 2);
        }
        // The two dTs are added before rounding, and the rounding is to nearest. dT 4 and 3 at
        // 2400 baud give 5.6 and so 6 Ticks, not two parts rounded separately.
        const double I = rnd((double(dt(t)) + dt(w)) / 100 * (baud_ / 30.0));
        int k = 1;
        // The time of Tick k in seconds, kept as float like em and u. It moves on with k after
        // each command, so the next servo in the same pass is computed for the next Tick.
        float tau = float(30.0 / baud_);
        for (bool done = false; !done;) {
            bool any = false;
            for (int s = 0; s < servos_ && !done; ++s) {
                if (!moving[s])
                    continue;
                const double x0 = pos(i, s) + a2[s] * std::pow(double(tau), 2) +
                                  a3[s] * std::pow(double(tau), 3) +
                                  a4[s] * std::pow(double(tau), 4);
                // The curve meets the three poses but can swing past them between, for example
                // when a servo stands still into the middle pose and then leaves. The value is
                // held within the smallest and largest of the servo's three positions before it is
                // rounded.
                double x = x0;
                if (x < lo[s])
                    x = lo[s];
                else if (x > hi[s])
                    x = hi[s];
                // Counts evaluations that met a bound, including those whose position is then not
                // sent. The tests use it to make sure that their blocks reach this branch at all.
                clamped += x != x0;
                const double p = rnd(x);
                present[s] = p;
                if (p != last[s]) {
                    emit(s, p);
                    any = true;
                    ++k;
                    if (k > I - F) {
                        done = true;
                    } else {
                        tau = float(30.0 * k / baud_);
                        last[s] = p;
                    }
                }
            }
            // Without this filler a pass with no change would repeat with the same tau for ever.
            // The time has to move on here as well as after a real command.
            if (!done && !any) {
                emit(0, present[0]);
                ++k;
                tau = float(30.0 * k / baud_);
                done = k > I - F;
            }
        }
        for (int s = 0; s < servos_; ++s)
            if (moving[s])
                emit(s, pos(w, s));
    }

    // The smooth curve of code 2 sent in the passes of code 1. The Tick count v stays fractional
    // in both the curve and the limit, so nothing is rounded here except the positions.
    void passes69(int i)
    {
        const int t = i + 1;
        const double v = double(dt(t)) / 100 * (baud_ / 30.0);
        if (v == 0)
            return;
        std::vector<bool> moving(servos_);
        std::vector<double> last(servos_), present(servos_);
        int w = 0;
        for (int s = 0; s < servos_; ++s) {
            moving[s] = pos(i, s) != pos(t, s);
            present[s] = last[s] = rnd(pos(i, s));
            w += moving[s];
        }
        // For dT 13 at 2400 baud and three moving servos, v is 10.4 and the limit 7.4. The loop
        // ends when k reaches 8, after 7 commands, and the 3 targets make 10. A pause of dT 7 has
        // the limit 5.6 and so sends 5.
        const double limit = v - w;
        int k = 1;
        for (bool done = false; !done;) {
            bool any = false;
            for (int s = 0; s < servos_ && !done; ++s) {
                if (!moving[s])
                    continue;
                const double S = pos(i, s), d = double(pos(t, s)) - S;
                // For 100 to 102 over 8 Ticks, k = 1 and 2 give 100.09 and 100.31, so two fillers
                // at 100 go out before k = 3 gives 100.63 and sends 101.
                const double p = rnd(S + 3 * d / std::pow(v, 2) * std::pow(k, 2) +
                                     -2 * d / std::pow(v, 3) * std::pow(k, 3));
                present[s] = p;
                if (p != last[s]) {
                    emit(s, p);
                    any = true;
                    ++k;
                    last[s] = p;
                    done = k > limit;
                }
            }
            if (!done && !any) {
                emit(0, present[0]);
                ++k;
                done = k > limit;
            }
        }
        for (int s = 0; s < servos_; ++s)
            if (moving[s])
                emit(s, pos(t, s));
    }

    const Block& b_;
    const int servos_;
    const int baud_;
    QByteArray out_;
};

// Blocks of every kind of step from a fixed seed: few servos move in a step,
// some move far, some by one position, dTs include 0 and values that give
// fractional Tick counts; a 3 is always followed by its end column.
QList<Block> blocks(int count)
{
    // The fixed seed makes a failing block number repeatable with the same standard library. The
    // C++ standard does not fix how uniform_int_distribution draws, so another library may give
    // other blocks. An added or removed draw changes what comes after it.
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QList<Block> out;
    for (int b = 0; b < count; ++b) {
        Block blk;
        blk.units = pick(1, 2);
        const int servos = 8 * blk.units;
        const int n = pick(2, 9);
        QList<int> pose;
        for (int s = 0; s < servos; ++s)
            pose << pick(0, 255);
        const int dts[] = {0, 1, 3, 7, 10, 13, 25, 35, 41, 60, 99, 150};
        for (int c = 1; c <= n; ++c) {
            StepColumn col;
            // c > 1 guards back() on the still empty list. The end column of a 3 takes code 0, and
            // the last column is never given a 3 because the model would then read past the block.
            const bool endOfThree = c > 1 && blk.cols.back().in == u"3";
            if (endOfThree)
                col.in = QStringLiteral("0");
            else if (c < n)
                col.in = QString::number(QList<int>{1, 2, 3, 69}[pick(0, 3)]);
            else
                col.in = QString::number(QList<int>{1, 2, 69}[pick(0, 2)]);
            col.dt = QString::number(dts[pick(0, int(std::size(dts)) - 1)]);
            // The pose carries over from column to column, so servos that are not picked stay
            // still. With 0 picks the step is a pause.
            const int moves = pick(0, 3);
            for (int m = 0; m < moves; ++m) {
                const int s = pick(0, servos - 1);
                pose[s] =
                    pick(0, 3) == 0 ? std::clamp(pose[s] + pick(-1, 1), 0, 255) : pick(0, 255);
            }
            col.servos = pose;
            blk.cols << col;
        }
        out << blk;
    }
    return out;
}

// Two-point steps of many servos over many Ticks, most moving a position or
// two and a few far, so that at most Ticks no servo's integer position
// changes: the round robin's hardest case.
QList<Block> manyServoBlocks(int count)
{
    std::mt19937 rng(977);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QList<Block> out;
    for (int b = 0; b < count; ++b) {
        Block blk;
        // Each fifth block uses 32 units, which is 256 servos and so the full range of the servo
        // byte.
        blk.units = b % 5 == 0 ? 32 : pick(1, 6);
        const int servos = 8 * blk.units;
        const int n = pick(2, 5);
        QList<int> pose;
        for (int s = 0; s < servos; ++s)
            pose << pick(0, 255);
        const int dts[] = {0, 1, 13, 99, 150, 400, 1000, 2500};
        for (int c = 1; c <= n; ++c) {
            StepColumn col;
            col.in = QStringLiteral("2");
            // The 256-servo blocks stop at a dT of 400, which keeps the work of the plain model in
            // bounds. The smaller ones go up to 2500, or 8000 Ticks at 9600 baud.
            col.dt = QString::number(dts[pick(0, blk.units == 32 ? 5 : 7)]);
            // In about a quarter of the steps each servo moves up by one, and 255 wraps round to
            // 0, which makes a full-range move among the small ones. With a short dT there are
            // then more moving servos than Ticks.
            const bool everyOneByOne = pick(0, 3) == 0;
            for (int s = 0; s < servos; ++s) {
                const int kind = pick(0, 19);
                if (everyOneByOne)
                    pose[s] = (pose[s] + 1) % 256;
                else if (kind < 8)
                    continue;
                else if (kind < 14)
                    pose[s] = std::clamp(pose[s] + (pick(0, 1) ? 1 : -1), 0, 255);
                else if (kind < 17)
                    pose[s] = std::clamp(pose[s] + pick(-5, 5), 0, 255);
                else
                    pose[s] = pick(0, 255);
            }
            col.servos = pose;
            blk.cols << col;
        }
        out << blk;
    }
    return out;
}

} // namespace ref

// The stream of opened pieces, read in pieces of random sizes (a few of them
// empty) until the length is reached; fails the test when the pieces end
// early or go on past it.
QByteArray readPieces(StreamPieces& pieces, std::mt19937& rng)
{
    // A failure adds readable text to the bytes instead of stopping, so the caller's comparison
    // with the expected stream fails and the reason shows at the end.
    QByteArray out;
    std::uniform_int_distribution<int> size(0, 2 * 1023);
    while (!pieces.atEnd()) {
        // Sizes run from 0 to 2046 and are mostly not multiples of 3, so pieces often begin and
        // end inside a command.
        const int asked = size(rng);
        const QByteArray piece = pieces.next(asked);
        // A piece must hold exactly what was asked, or what is left if that is less. This also
        // catches an empty answer to a request above 0, which would otherwise keep the loop going
        // for ever.
        if (piece.size() != std::min<qsizetype>(asked, pieces.length() - out.size()))
            return out + "(a short piece)";
        out += piece;
        if (pieces.position() != out.size())
            return out + "(position lost)";
    }
    if (!pieces.next(1).isEmpty())
        out += "(past the end)";
    return out;
}

// Puts the steps into one string so that two lists compare at once and a mismatch can be printed.
// A step from column 2 to 3 whose first command is 8 and which has 5 commands reads 2-3@8+5.
QString describeSteps(const std::vector<StreamStep>& steps)
{
    QStringList out;
    for (const StreamStep& st : steps)
        out << QStringLiteral("%1-%2@%3+%4")
                   .arg(st.firstColumn)
                   .arg(st.lastColumn)
                   .arg(st.firstCommand)
                   .arg(st.commands);
    return out.join(u' ');
}

// A step table holding `cols` from table column `at` on, with other steps
// around them (blank columns before, a copy of the block after).
StepTable tableOf(const QList<StepColumn>& cols, int units, int at)
{
    StepTable g;
    g.setRowCount(4 + 8 * units);
    const int n = int(cols.size());
    // The block and its copy fill columns `at` to at + 2n - 1, and one blank column follows. Since
    // the copy starts right after the block, reading a column too many changes the result instead
    // of finding blanks.
    g.setColumnCount(at + 2 * n + 1);
    for (int k = 0; k < 2 * n; ++k) {
        const StepColumn& c = cols[k % n];
        const int col = at + k;
        g.setCell(StepTable::InRow, col, c.in);
        g.setCell(StepTable::DtRow, col, c.dt);
        for (int sv = 0; sv < 8 * units; ++sv)
            g.setCell(StepTable::FirstServoRow + sv, col,
                      QString::number(sv < c.servos.size() ? c.servos[sv] : c.rest));
    }
    return g;
}

// Long blocks: every In code (a 3 followed by its end column or standing
// last), dTs from 0 to well past a second, far and near moves, and at times
// every servo moving at once; longer than the columns the pieces read from
// the table at a time.
QList<StepColumn> longBlock(std::mt19937& rng, int units, int n)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int servos = 8 * units;
    QList<int> pose;
    for (int sv = 0; sv < servos; ++sv)
        pose << pick(0, 255);
    QList<StepColumn> cols;
    // The codes 0 and 7 stand for no motion of their own and are built as code 2.
    const char* codes[] = {"1", "2", "3", "69", "0", "7"};
    for (int c = 1; c <= n; ++c) {
        StepColumn col;
        // After a 3, five columns in six take code 0 and the rest draw any code, so the end column
        // of a three-point move may carry a code of its own.
        col.in = c > 1 && cols.back().in == u"3" && pick(0, 5) > 0
                     ? QStringLiteral("0")
                     : QString::fromLatin1(codes[pick(0, 5)]);
        col.dt = QString::number(pick(0, 9) == 0 ? 0 : pick(1, pick(0, 3) == 0 ? 400 : 60));
        // One step in ten moves the whole set of servos. Otherwise at most 4 are picked, which is
        // always below the 8 of one unit, so `moves == servos` below can only mean the full sweep.
        const int moves = pick(0, 9) == 0 ? servos : pick(0, 4);
        for (int m = 0; m < moves; ++m) {
            const int sv = moves == servos ? m : pick(0, servos - 1);
            pose[sv] = pick(0, 2) == 0 ? std::clamp(pose[sv] + pick(-1, 1), 0, 255) : pick(0, 255);
        }
        col.servos = pose;
        cols << col;
    }
    return cols;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data fills the table of rows
// for the test of the same name. A new test needs its slot declared here to be run.
class tst_StreamGenerator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void string2ArrayReadsCells();
    void string2ArrayRefusesText();
    void streams_data();
    void streams();
    void baudScalesTicks();
    void codeThreeStaysInsideItsPoses_data();
    void codeThreeStaysInsideItsPoses();
    void refusals_data();
    void refusals();
    void sessionForm();
    void matchesLiteralModel_data();
    void matchesLiteralModel();
    void literalModelCases_data();
    void literalModelCases();
    void twoPointManyServosMatchesLiteralModel_data();
    void twoPointManyServosMatchesLiteralModel();
    void piecesMatchTheWholeBuild_data();
    void piecesMatchTheWholeBuild();
    void piecesOfLongTablesAndSelections_data();
    void piecesOfLongTablesAndSelections();
    void piecesOfGoldenSequences_data();
    void piecesOfGoldenSequences();
    void piecesRefuseAsTheWholeBuild_data();
    void piecesRefuseAsTheWholeBuild();
    void sessionPieces();
};

void tst_StreamGenerator::string2ArrayReadsCells()
{
    WorkTable t;
    // Cells: empty, decimal, rows past the block, columns past n.
    const QString text = QStringLiteral("2\t3\t9\r\t12.7\r\r100\t0.5\r1\r2\r3\r4\r5\r6\r7\r99\t99");
    // Cells in a row are split by TAB and rows by CR. With n = 2 the third cell of row 1 is
    // dropped, and one unit gives 11 rows: three ahead of the servos and 8 servo rows. at() takes
    // the column first.
    QVERIFY(readWorkTable(text, 2, 1, t));
    QCOMPARE(t.columns(), 2);
    QCOMPARE(t.rows(), 11);
    QCOMPARE(t.at(1, 1), 2.0f);
    QCOMPARE(t.at(2, 1), 3.0f);
    QCOMPARE(t.at(1, 2), 0.0f);  // empty reads 0
    QCOMPARE(t.at(2, 2), 12.0f); // floored
    QCOMPARE(t.at(1, 4), 100.0f);
    QCOMPARE(t.at(2, 4), 0.0f);
    QCOMPARE(t.at(1, 11), 7.0f);
    QCOMPARE(t.at(2, 11), 0.0f); // row 12 ("99") is past the block
}

void tst_StreamGenerator::string2ArrayRefusesText()
{
    WorkTable t;
    QString error;
    // The reason must name the row, the column and the cell's text, counted from 1.
    QVERIFY(!readWorkTable(QStringLiteral("2\t2\r10\tx5"), 2, 1, t, &error));
    QVERIFY2(error.contains(QStringLiteral("Row 2 of column 2")), qPrintable(error));
    QVERIFY(error.contains(QStringLiteral("\"x5\"")));
    // A minus sign is refused too, and the call must work without a place for the reason.
    QVERIFY(!readWorkTable(QStringLiteral("2\r-5"), 1, 1, t));
}

void tst_StreamGenerator::streams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("expected");

    const int b24 = 2400;
    // The hand-written rows do not use the reference model, so they also guard against the model
    // and the builder sharing the same mistake.
    auto row = [&](const char* name, const QList<StepColumn>& cols, QByteArray expected,
                   int units = 1, int baud = 2400) {
        QTest::newRow(name) << blockText(cols, units) << int(cols.size()) << units << baud
                            << expected;
    };

    row("code 2, one servo", {first(), col("2", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    row("code 1, one servo", {first(), col("1", "10", {120})},
        commands({{0, 102}, {0, 105}, {0, 108}, {0, 110}, {0, 112}, {0, 115}, {0, 118}, {0, 120}}));
    // Eight Ticks less two for the targets leave six in the round robin, three for each servo. The
    // servos therefore end at k = 5 and 6, with 114 and 58.
    row("code 2, two servos take turns", {first(), col("2", "10", {120, 60})},
        commands({{0, 101}, {1, 52}, {0, 106}, {1, 55}, {0, 114}, {1, 58}, {0, 120}, {1, 60}}));
    // Times alternate between the servos: servo 0 is computed at k = 1, 3 and 5, servo 1 at 2, 4
    // and 6. Servo 1 at k = 2 is at 52.5, which goes to the even 52.
    row("code 1, two servos in passes", {first(), col("1", "10", {120, 60})},
        commands({{0, 102}, {1, 52}, {0, 108}, {1, 55}, {0, 112}, {1, 58}, {0, 120}, {1, 60}}));
    row("code 3 through a middle pose", {first(), col("3", "5", {120}), col("0", "5", {100})},
        commands({{0, 104}, {0, 111}, {0, 118}, {0, 120}, {0, 118}, {0, 111}, {0, 104}, {0, 100}}));
    row("start pose before the step", {first(QStringLiteral("20")), col("2", "10", {120})},
        startPose({100}) +
            commands(
                {{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    row("pause of code 2", {first(), col("2", "5", {100})}, holds(4, 0, 100));

    // A pause is as long as the step's Ticks: dT 7 is 5.6 Ticks at 2400 baud.
    row("pause of code 1 floors", {first(), col("1", "7", {100})}, holds(5, 0, 100));
    // The same dT of 7 gives 5 commands in codes 1 and 69 but 6 in code 2, which is why the kinds
    // of step cannot share one way of counting Ticks.
    row("pause of code 2 rounds half up", {first(), col("2", "7", {100})}, holds(6, 0, 100));
    row("pause of code 69 floors", {first(), col("69", "7", {100})}, holds(5, 0, 100));
    row("pause of code 3 rounds", {first(), col("3", "4", {100}), col("0", "3", {100})},
        holds(6, 0, 100)); // 0.07 x 80 = 5.6

    row("one column without dT", {first()}, QByteArray());
    row("one column with dT", {first(QStringLiteral("3"))}, startPose({100}));
    row("code 1 with dT 0 sends the first servo twice", {first(), col("1", "0", {120, 60})},
        commands({{0, 120}, {0, 120}, {1, 60}}));
    // The second step starts from 120, the pose of the step left out, though no command ever sent
    // the servo there.
    row("code 2 with dT 0 is left out", {first(), col("2", "0", {120}), col("2", "5", {124})},
        commands({{0, 121}, {0, 122}, {0, 123}, {0, 124}}));
    // The whole three-point move is left out, and the last step starts from its end pose, 110. Its
    // dT of 0 gives one Tick, so 100 is sent once in the loop and once as the target.
    row("code 3 with both dTs 0 is left out",
        {first(), col("3", "0", {120}), col("0", "0", {110}), col("1", "0", {100})},
        commands({{0, 100}, {0, 100}}));
    row("code 2 with more servos than Ticks sends the targets", {first(), col("2", "1", {120, 60})},
        commands({{0, 120}, {1, 60}}));
    // Fillers and real commands mix here: at k = 4 the servo is at exactly 101, already sent, so
    // servo 0 is repeated at 101.
    row("code 69, one servo in passes", {first(), col("69", "10", {102})},
        commands({{0, 100}, {0, 100}, {0, 101}, {0, 101}, {0, 101}, {0, 102}, {0, 102}, {0, 102}}));
    row("code 69, two servos", {first(), col("69", "10", {120, 60})},
        commands({{0, 101}, {1, 52}, {0, 106}, {1, 55}, {0, 114}, {1, 58}, {0, 120}, {1, 60}}));
    row("unknown code is built as code 2", {first(), col("7", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    row("code 3 in the last column is built as code 2", {first(), col("3", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    // Servos 0 to 14 stand still, so each turn has to go through the whole ring before it comes
    // back to servo 15. Its bytes are the same as in the one-servo case.
    row("round robin reaches the last servo of the last unit",
        {StepColumn{QStringLiteral("2"), QStringLiteral("0"), {}, 100},
         StepColumn{
             QStringLiteral("2"),
             QStringLiteral("10"),
             {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 120},
             100}},
        commands({{15, 101},
                  {15, 103},
                  {15, 106},
                  {15, 110},
                  {15, 114},
                  {15, 117},
                  {15, 119},
                  {15, 120}}),
        2, b24);
    row("servo 0 reached last in the round robin", {first(), col("2", "4", {120, 60})},
        // v = 3 (3.2 + 0.5 floored), g = 2: one round-robin Tick, then the targets.
        // Servo 1 at o = 0.259 gives 52.6 -> 53 and takes it.
        commands({{1, 53}, {0, 120}, {1, 60}}));
}

void tst_StreamGenerator::streams()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, units);
    QFETCH(int, baud);
    QFETCH(QByteArray, expected);
    QString error;
    const auto stream = buildMotionStream(text, n, units, baud, &error);
    // The result is empty on refusal, so it has to be checked before it is read.
    QVERIFY2(stream, qPrintable(error));
    // Both sides are compared as hex, so that a failure prints readable bytes.
    QCOMPARE(stream->toHex(' '), expected.toHex(' '));
}

void tst_StreamGenerator::baudScalesTicks()
{
    // dT 10: 8 Ticks at 2400 baud, 32 at 9600; a pause is all holds.
    const QString pause = blockText({first(), col("2", "10", {100})});
    QCOMPARE(buildMotionStream(pause, 2, 1, 2400)->size(), 8 * 3);
    QCOMPARE(*buildMotionStream(pause, 2, 1, 9600), holds(32, 0, 100));
    const QString move = blockText({first(), col("1", "10", {200})});
    // Only the length and the last command are checked: 32 Ticks, ending on the target.
    const QByteArray s96 = *buildMotionStream(move, 2, 1, 9600);
    QCOMPARE(s96.size(), 32 * 3);
    QCOMPARE(s96.right(3), commands({{0, 200}}));
}

void tst_StreamGenerator::codeThreeStaysInsideItsPoses_data()
{
    QTest::addColumn<QList<int>>("poses");
    QTest::newRow("returns to its start") << QList<int>{100, 120, 100};
    QTest::newRow("still into the middle") << QList<int>{100, 100, 140};
    QTest::newRow("still out of the middle") << QList<int>{100, 140, 140};
    QTest::newRow("straight on") << QList<int>{100, 110, 200};
    QTest::newRow("downwards") << QList<int>{200, 60, 30};
}

void tst_StreamGenerator::codeThreeStaysInsideItsPoses()
{
    QFETCH(QList<int>, poses);
    const QString text =
        blockText({StepColumn{QStringLiteral("2"), QStringLiteral("0"), {poses[0]}},
                   col("3", "20", {poses[1]}), col("0", "30", {poses[2]})});
    // The poses run from "returns to its start" to "downwards", and the bounds are taken over the
    // three of them, so a curve that swings past any end pose fails here.
    const auto stream = buildMotionStream(text, 3, 1, 9600);
    QVERIFY(stream);
    // I = 0.5 s x 320 = 160 Ticks, one moving servo: 159 commands and the final.
    QCOMPARE(stream->size(), 160 * 3);
    const int lo = *std::min_element(poses.begin(), poses.end());
    const int hi = *std::max_element(poses.begin(), poses.end());
    for (qsizetype i = 0; i < stream->size(); i += 3) {
        // char may be signed, so the bytes go through quint8; without that a position above 127
        // would read as negative.
        QCOMPARE(quint8(stream->at(i)), quint8(255));
        QCOMPARE(int(stream->at(i + 1)), 0);
        const int p = quint8(stream->at(i + 2));
        QVERIFY2(p >= lo && p <= hi, qPrintable(QString::number(p)));
    }
    QCOMPARE(quint8(stream->back()), quint8(poses[2]));
    // The middle pose is passed.
    QVERIFY(stream->contains(commands({{0, poses[1]}})));
}

void tst_StreamGenerator::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    // The cell holds a digit and the letter O, which looks like 10 but is no number.
    QTest::newRow("cell not a number")
        << blockText({first(), col("2", "1O", {120})}) << QStringLiteral("not a number");
    QTest::newRow("position above a byte")
        << blockText({first(), col("2", "10", {300})}) << QStringLiteral("outside the servo");
    QTest::newRow("stream too long")
        << blockText({first(), col("2", "99999999999", {120})}) << QStringLiteral("too long");
}

void tst_StreamGenerator::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    // On refusal there must be no stream at all, not a part of one, and the reason must fit the
    // kind of fault.
    QVERIFY(!buildMotionStream(text, 2, 1, 9600, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_StreamGenerator::sessionForm()
{
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.baudRate = 2400;
    // An old stream shows that a new build replaces it and that a refused one, further down,
    // leaves it empty.
    s.motionStream = QByteArray("old");
    const QString text = blockText({first(), col("2", "10", {120})});
    QVERIFY(generateStream(s, text, 2));
    QCOMPARE(s.motionStream.size(), 24);
    // The build reports progress exactly once, with the value 0.
    QCOMPARE(fake.progressHistory, QList<int>{0});
    // The baud rate is read from the configuration at each build, so the same text now gives 32
    // commands instead of 8.
    s.config.baudRate = 9600;
    QVERIFY(generateStream(s, text, 2));
    QCOMPARE(s.motionStream.size(), 32 * 3);

    QString error;
    QVERIFY(!generateStream(s, blockText({first(), col("2", "abc", {120})}), 2, &error));
    QVERIFY(s.motionStream.isEmpty());
    QVERIFY(!error.isEmpty());
}

void tst_StreamGenerator::matchesLiteralModel_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("2400 baud") << 2400;
    QTest::newRow("9600 baud") << 9600;
}

void tst_StreamGenerator::matchesLiteralModel()
{
    QFETCH(int, baud);
    const QList<ref::Block> blocks = ref::blocks(400);
    int clamped = 0;
    for (int b = 0; b < blocks.size(); ++b) {
        const ref::Block& blk = blocks[b];
        ref::Model model(blk, baud);
        const QByteArray expected = model.build();
        // Summed over the whole set, because not each block has a three-point move that meets its
        // bounds.
        clamped += model.clamped;
        QString error;
        const auto stream = buildMotionStream(blockText(blk.cols, blk.units), int(blk.cols.size()),
                                              blk.units, baud, &error);
        QVERIFY2(stream, qPrintable(error));
        if (*stream != expected)
            QFAIL(qPrintable(QStringLiteral("block %1 differs:\n%2\n%3")
                                 .arg(b)
                                 .arg(QString::fromLatin1(stream->toHex(' ')),
                                      QString::fromLatin1(expected.toHex(' ')))));
    }
    // The blocks reach the bounds of three-point moves.
    QVERIFY(clamped > 0);
}

void tst_StreamGenerator::literalModelCases_data()
{
    QTest::addColumn<QList<StepColumn>>("cols");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("clamps");
    // A servo held still into the middle pose overshoots it on the way out.
    QTest::newRow("code 3 clamped to its poses")
        << QList<StepColumn>{first(), col("3", "30", {100, 50}), col("0", "10", {100, 200})} << 2400
        << true;
    QTest::newRow("code 3 returning, two servos at 9600")
        << QList<StepColumn>{first(), col("3", "13", {180, 20}), col("0", "41", {100, 55})} << 9600
        << true;
    QTest::newRow("code 69 with a fractional Tick count")
        << QList<StepColumn>{first(), col("69", "13", {131, 45, 51})} << 2400 << false;
    QTest::newRow("code 69 more servos than Ticks")
        << QList<StepColumn>{first(), col("69", "2", {120, 60, 40})} << 2400 << false;
}

void tst_StreamGenerator::literalModelCases()
{
    QFETCH(QList<StepColumn>, cols);
    QFETCH(int, baud);
    QFETCH(bool, clamps);
    const ref::Block block{1, cols};
    ref::Model model(block, baud);
    const QByteArray expected = model.build();
    // This checks the case itself: it has to meet the bounds, or stay clear of them, as its row
    // says. Otherwise the comparison below would no longer test what the case is for.
    QCOMPARE(model.clamped > 0, clamps);
    const auto stream = buildMotionStream(blockText(cols), int(cols.size()), 1, baud);
    QVERIFY(stream);
    QCOMPARE(stream->toHex(' '), expected.toHex(' '));
}

void tst_StreamGenerator::twoPointManyServosMatchesLiteralModel_data()
{
    matchesLiteralModel_data();
}

void tst_StreamGenerator::twoPointManyServosMatchesLiteralModel()
{
    QFETCH(int, baud);
    // The blocks hold code 2 alone, so a difference points to the round robin.
    const QList<ref::Block> blocks = ref::manyServoBlocks(60);
    for (int b = 0; b < blocks.size(); ++b) {
        const ref::Block& blk = blocks[b];
        const QByteArray expected = ref::Model(blk, baud).build();
        QString error;
        const auto stream = buildMotionStream(blockText(blk.cols, blk.units), int(blk.cols.size()),
                                              blk.units, baud, &error);
        QVERIFY2(stream, qPrintable(error));
        if (*stream != expected) {
            qsizetype at = 0;
            // Finds the first differing byte, since these streams are too long to print. The
            // search stops at the shorter length, so a stream that is merely cut off reports its
            // own end.
            while (at < std::min(stream->size(), expected.size()) && stream->at(at) == expected[at])
                ++at;
            QFAIL(qPrintable(QStringLiteral("block %1 (%2 units) differs from byte %3 of %4")
                                 .arg(b)
                                 .arg(blk.units)
                                 .arg(at)
                                 .arg(expected.size())));
        }
    }
}

void tst_StreamGenerator::piecesMatchTheWholeBuild_data()
{
    matchesLiteralModel_data();
}

// Every block of the literal model's set, opened from its text, its parsed
// cells, a step table it lies in and what was gathered of that table's
// cells: the same length, steps and bytes as the whole build, read in pieces
// of any size.
void tst_StreamGenerator::piecesMatchTheWholeBuild()
{
    QFETCH(int, baud);
    std::mt19937 rng(7);
    const QList<ref::Block> blocks = ref::blocks(400);
    for (int b = 0; b < blocks.size(); ++b) {
        const ref::Block& blk = blocks[b];
        const int n = int(blk.cols.size());
        const QString text = blockText(blk.cols, blk.units);
        WorkTable table;
        QVERIFY(readWorkTable(text, n, blk.units, table));
        std::vector<StreamStep> steps;
        const auto whole = buildMotionStream(table, n, blk.units, baud, &steps);
        QVERIFY(whole);
        // The block lies at column 1, 2 or 3 in turn, so an opening that ignores its first column
        // fails.
        const StepTable g = tableOf(blk.cols, blk.units, 1 + b % 3);
        BlockCells cells;
        // The order matters: reset() names the first column, the number of columns and the units,
        // and gather() then reads those cells from the table.
        cells.reset(1 + b % 3, n, blk.units);
        cells.gather(g);
        QVERIFY(cells.usable());
        for (int form = 0; form < 4; ++form) {
            StreamPieces pieces;
            QString error;
            const bool opened = form == 0   ? pieces.open(text, n, blk.units, baud, &error)
                                : form == 1 ? pieces.open(table, n, blk.units, baud, &error)
                                : form == 2 ? pieces.open(g, 1 + b % 3, n, g.lastServoRow(),
                                                          blk.units, baud, &error)
                                            : pieces.open(g, cells, g.lastServoRow(), baud, &error);
            const QByteArray what = QStringLiteral("block %1, form %2").arg(b).arg(form).toUtf8();
            QVERIFY2(opened, what + ": " + error.toUtf8());
            QCOMPARE(pieces.length(), whole->size());
            QVERIFY2(describeSteps(pieces.steps()) == describeSteps(steps),
                     what + ": " + describeSteps(pieces.steps()).toUtf8());
            QCOMPARE(pieces.durations().size(), std::size_t(n));
            // The durations must be the values of the dT row, one for each column, including
            // column 1.
            for (int c = 1; c <= n; ++c)
                QCOMPARE(pieces.durations()[std::size_t(c - 1)], table.at(c, 2));
            const QByteArray read = readPieces(pieces, rng);
            QVERIFY2(read == *whole, what);
        }
    }
}

void tst_StreamGenerator::piecesOfLongTablesAndSelections_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("seed");
    QTest::newRow("1 unit, 700 steps, 9600") << 1 << 700 << 9600 << 1;
    QTest::newRow("1 unit, 700 steps, 2400") << 1 << 700 << 2400 << 2;
    QTest::newRow("4 units, 300 steps, 9600") << 4 << 300 << 9600 << 3;
    QTest::newRow("32 units, 130 steps, 2400") << 32 << 130 << 2400 << 4;
    // Long enough to be read on several threads.
    QTest::newRow("1 unit, 2600 steps, 9600") << 1 << 2600 << 9600 << 5;
    QTest::newRow("2 units, 2100 steps, 2400") << 2 << 2100 << 2400 << 6;
}

// Blocks longer than what the pieces read of the table at a time, whole and
// as selections starting anywhere, against the whole build of their text,
// opened from the table and from what was gathered of its cells; a cell
// holding a TAB (which splits in the text) or a position out of range is
// read as the text reads it.
void tst_StreamGenerator::piecesOfLongTablesAndSelections()
{
    QFETCH(int, units);
    QFETCH(int, steps);
    QFETCH(int, baud);
    QFETCH(int, seed);
    std::mt19937 rng(seed);
    const QList<StepColumn> cols = longBlock(rng, units, steps);
    StepTable g = tableOf(cols, units, 1);
    // tableOf places the block and its copy from column 1, so this is the last filled column,
    // twice the number of steps.
    const int last = g.columnCount() - 2;
    // Holds g and rng by reference, so a call after setCell() sees the changed table. The text of
    // the range gives the yardstick: either a whole build that the pieces must equal, or a refusal
    // whose reason they must repeat word for word.
    auto check = [&](int first, int n, const char* what) {
        const QString text = g.rangeText(1, first, g.lastServoRow(), first + n - 1);
        std::vector<StreamStep> wholeSteps;
        WorkTable table;
        QString error;
        std::optional<QByteArray> whole;
        // `whole` stays empty whether the parsing or the build refuses, and `error` then holds the
        // reason of the one that did.
        if (readWorkTable(text, n, units, table, &error))
            whole = buildMotionStream(table, n, units, baud, &wholeSteps, &error);
        BlockCells cells;
        cells.reset(first, n, units);
        cells.gather(g);
        for (const bool gathered : {false, true}) {
            StreamPieces pieces;
            QString pieceError;
            const bool opened =
                gathered ? pieces.open(g, cells, g.lastServoRow(), baud, &pieceError)
                         : pieces.open(g, first, n, g.lastServoRow(), units, baud, &pieceError);
            const QByteArray where = QStringLiteral("%1: steps %2 to %3%4")
                                         .arg(QLatin1String(what))
                                         .arg(first)
                                         .arg(first + n - 1)
                                         .arg(gathered ? QStringLiteral(", gathered") : QString())
                                         .toUtf8();
            QVERIFY2(opened == whole.has_value(), where + ": " + pieceError.toUtf8());
            if (!whole) {
                QCOMPARE(pieceError, error);
                continue;
            }
            QCOMPARE(pieces.length(), whole->size());
            QVERIFY2(describeSteps(pieces.steps()) == describeSteps(wholeSteps), where);
            QVERIFY2(readPieces(pieces, rng) == *whole, where);
        }
    };
    check(1, last, "the whole table");
    // A selection may begin or end at any column, so a 3 can fall on its last one. The table goes
    // on after it, but the step must not use a column outside the selection.
    for (int k = 0; k < 12; ++k) {
        const int first = std::uniform_int_distribution<int>(1, last)(rng);
        const int n = std::uniform_int_distribution<int>(1, last - first + 1)(rng);
        check(first, n, "a selection");
    }
    // In the text the TAB makes two cells of one, which shifts the rest of that row one column to
    // the right and drops its last value. The pieces read the table directly and have to come to
    // the same result.
    g.setCell(StepTable::FirstServoRow + 1, last / 2, QStringLiteral("12\t200"));
    check(1, last, "a cell holding a TAB");
    g.setCell(StepTable::FirstServoRow + 1, last / 2, QStringLiteral("12"));
    g.setCell(StepTable::FirstServoRow, last - 3, QStringLiteral("256"));
    check(1, last, "a position out of range near the end");
}

void tst_StreamGenerator::piecesOfGoldenSequences_data()
{
    QTest::addColumn<QString>("name");
    const QStringList cases = test::goldenCases("export");
    // Without this check an empty list of cases would leave the test with nothing to compare.
    QVERIFY(!cases.isEmpty());
    for (const QString& c : cases)
        QTest::newRow(qPrintable(c)) << c;
}

// The golden sequences' streams (the export files without their CR LF),
// read in pieces from their tables as Play opens them.
void tst_StreamGenerator::piecesOfGoldenSequences()
{
    QFETCH(QString, name);
    const QString dir = QStringLiteral(KAVREL_TEST_DATA "/export/") + name;
    test::FakeFrontend fake;
    Session s(fake.frontend());
    QString error;
    QVERIFY2(datafile::loadSequence(s, dir + QStringLiteral("/input.KVR"), error),
             qPrintable(error));
    std::mt19937 rng(11);
    // The suffix goes with the baud rate: A24 holds the 2400 baud stream and A96 the one at 9600.
    for (const auto& [baud, suffix] : {std::pair{2400, ".A24"}, std::pair{9600, ".A96"}}) {
        QByteArray expected =
            test::readAll(dir + QStringLiteral("/expected") + QLatin1String(suffix));
        // The line end is checked before it is cut off, so the two bytes removed cannot belong to
        // the last command.
        QVERIFY(expected.endsWith("\r\n"));
        expected.chop(2);
        s.config.baudRate = baud;
        StreamPieces pieces;
        QVERIFY(openStream(s, pieces, 1, s.grid.stepCount(), s.grid.lastServoRow(), &error));
        QCOMPARE(pieces.length(), expected.size());
        QCOMPARE(readPieces(pieces, rng).toHex(' '), expected.toHex(' '));
    }
}

void tst_StreamGenerator::piecesRefuseAsTheWholeBuild_data()
{
    QTest::addColumn<QList<StepColumn>>("cols");
    QTest::newRow("cell not a number") << QList<StepColumn>{first(), col("2", "1O", {120})};
    QTest::newRow("position above a byte") << QList<StepColumn>{first(), col("2", "10", {300})};
    QTest::newRow("stream too long") << QList<StepColumn>{first(), col("2", "99999999999", {120})};
    QTest::newRow("too long in a three-point move")
        << QList<StepColumn>{first(), col("3", "99999999999", {120}), col("0", "5", {10})};
    QTest::newRow("too long with code 69")
        << QList<StepColumn>{first(), col("69", "99999999999", {120})};
    QTest::newRow("too long with code 1")
        << QList<StepColumn>{first(), col("1", "99999999999", {120})};
    // The text's reasons come in its order: any cell that is not a number
    // first (row by row), then positions (step by step), then the length.
    QList<StepColumn> later;
    for (int c = 0; c < 150; ++c)
        later << col("2", "10", {100 + c % 50});
    // Four copies with faults far apart, so that a reader working through the columns in parts
    // could meet the later-ranking fault first. By the order above, `a` must report the text in
    // column 141 and not the position in column 4.
    QList<StepColumn> a = later, b = later, c = later, d = later;
    a[3].servos = {300};
    a[140].dt = QStringLiteral("x");
    QTest::newRow("a position out of range, a text far later") << a;
    b[100].dt = QStringLiteral("99999999999");
    // The 256 in the last column outranks the length, though the overlong dT comes 49 columns
    // earlier.
    b[149].servos = {256};
    QTest::newRow("too long, a position out of range far later") << b;
    // The fault set second lies earlier, in column 71, and has to be the one reported, although
    // its servo number is the higher one.
    c[120].servos = {100, 500};
    c[70].servos = {100, 100, 400};
    QTest::newRow("two positions out of range") << c;
    d[130].servos = {100, 999};
    // A lone minus sign is no number, and it outranks the position 999 whatever their order in the
    // block.
    d[100].in = QStringLiteral("-");
    QTest::newRow("an In code not a number") << d;
}

void tst_StreamGenerator::piecesRefuseAsTheWholeBuild()
{
    QFETCH(QList<StepColumn>, cols);
    const int n = int(cols.size());
    QString expected;
    QVERIFY(!buildMotionStream(blockText(cols), n, 1, 9600, &expected));
    QString fromText, fromTable;
    StreamPieces pieces;
    QVERIFY(!pieces.open(blockText(cols), n, 1, 9600, &fromText));
    QCOMPARE(fromText, expected);
    const StepTable g = tableOf(cols, 1, 2);
    QVERIFY(!pieces.open(g, 2, n, g.lastServoRow(), 1, 9600, &fromTable));
    QCOMPARE(fromTable, expected);
    // A refused opening must leave nothing to read. The same object is then opened again with the
    // gathered cells, so one refusal must not colour the next.
    QCOMPARE(pieces.length(), 0);
    QVERIFY(pieces.next(1023).isEmpty());
    BlockCells cells;
    cells.reset(2, n, 1);
    cells.gather(g);
    QString fromCells;
    QVERIFY(!pieces.open(g, cells, g.lastServoRow(), 9600, &fromCells));
    QCOMPARE(fromCells, expected);
    QCOMPARE(pieces.length(), 0);
}

void tst_StreamGenerator::sessionPieces()
{
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.baudRate = 2400;
    s.motionStream = QByteArray("old");
    s.grid = tableOf({first(), col("2", "10", {120})}, 1, 1);
    StreamPieces pieces;
    QVERIFY(openStream(s, pieces, 1, 2, s.grid.lastServoRow()));
    QCOMPARE(pieces.length(), 24);
    // Opening in pieces stores no stream in the session but does clear the old one.
    QVERIFY(s.motionStream.isEmpty());
    QCOMPARE(fake.progressHistory, QList<int>{0});
    QCOMPARE(pieces.next(1023),
             *buildMotionStream(blockText({first(), col("2", "10", {120})}), 2, 1, 2400));
    QVERIFY(pieces.atEnd());

    // A configuration of more units than the table has reads the missing
    // servos as 0, as the table's text gives them; fewer units leave the
    // table's other servos out.
    for (const int units : {1, 2}) {
        s.config.sscCount = units;
        s.config.baudRate = 9600;
        // The table has 3 - units units, so 1 is configured against 2 and then 2 against 1. The dT
        // of 5 in column 1 makes the stream send the start pose, which shows each configured
        // servo, including the missing ones at 0.
        s.grid = tableOf({first(QStringLiteral("5")), col("1", "20", {120, 7})}, 3 - units, 1);
        QVERIFY(openStream(s, pieces, 1, 2, s.grid.lastServoRow()));
        std::mt19937 rng(units);
        const StepTable& g = s.grid;
        QCOMPARE(readPieces(pieces, rng),
                 *buildMotionStream(g.rangeText(1, 1, g.lastServoRow(), 2), 2, units, 9600));
    }

    QString error;
    s.config.sscCount = 1;
    s.grid = tableOf({first(), col("2", "abc", {120})}, 1, 1);
    // Cleared after the openings above, so that an empty history shows that a refused opening
    // reports no progress.
    fake.progressHistory.clear();
    QVERIFY(!openStream(s, pieces, 1, 2, s.grid.lastServoRow(), &error));
    QVERIFY(error.contains(QStringLiteral("not a number")));
    QVERIFY(fake.progressHistory.isEmpty());

    // Cells gathered before the dT and tT rows were written (as the autotime
    // gathers them) open the stream of the rows as they are now; cells of
    // another block are not used.
    s.grid =
        tableOf({first(), col("2", "10", {120}), col("3", "abc", {60}), col("0", "7", {9})}, 1, 1);
    BlockCells cells;
    cells.reset(1, 4, 1);
    cells.gather(s.grid);
    // The dT "abc" does not make the gathered cells unusable, since that row is read again from
    // the table when the stream is opened.
    QVERIFY(cells.usable());
    s.grid.setCell(StepTable::DtRow, 3, QStringLiteral("25"));
    s.grid.recomputeTotalTimes();
    const QByteArray expected =
        *buildMotionStream(s.grid.rangeText(1, 1, s.grid.lastServoRow(), 4), 4, 1, 9600);
    // The servo cells may come from what was gathered, but the dT of column 3 must be the new 25.
    // Taking the old text would refuse the block.
    QVERIFY(openStream(s, pieces, 1, 4, s.grid.lastServoRow(), &error, &cells));
    // The request is larger than the stream, so the whole of it comes in one piece.
    QCOMPARE(pieces.next(100000), expected);
    // Starts at column 2 with 3 columns, which is not the block that was gathered, so the table's
    // own cells have to be used.
    QVERIFY(openStream(s, pieces, 2, 3, s.grid.lastServoRow(), &error, &cells));
    QCOMPARE(pieces.next(100000),
             *buildMotionStream(s.grid.rangeText(1, 2, s.grid.lastServoRow(), 4), 3, 1, 9600));
}

// Runs the tests without a GUI. The generated file below has to be included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_StreamGenerator)
#include "tst_streamgenerator.moc"
