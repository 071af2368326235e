#include "core/StreamGenerator.h"

#include "core/InParts.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/StepTable.h"
#include "core/TextTable.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kavrel {

namespace {

// Nearest integer, halves to even. The operands are always within the byte
// range of a position here, so the int conversion is safe.
inline int rnd(double x)
{
    return num::roundHalfEvenInt(x);
}

// The columns of a block as the builder reads them: a whole parsed block, or
// a window of a few columns read from the table's cells when asked for.
// Steps ask for their columns in ascending order; a window is reread only
// when a step reaches past it, so the pointers a step takes stay valid until
// the next step asks.
class BlockColumns
{
public:
    explicit BlockColumns(const WorkTable& whole) : whole_(&whole), rows_(whole.rows()) {}
    BlockColumns(const TextTable& source, int firstColumn, int units)
        : source_(&source), firstColumn_(firstColumn), units_(units), rows_(3 + 8 * units)
    {
    }

    int rows() const { return rows_; }

    // The same block with a window of its own.
    BlockColumns fresh() const
    {
        return whole_ ? BlockColumns(*whole_) : BlockColumns(*source_, firstColumn_, units_);
    }

    // Columns c..c + count - 1 of the block (1-based, inside it), one after
    // the other rows() floats apart; null when the cells cannot be read.
    const float* columns(int c, int count, int n)
    {
        if (whole_)
            return whole_->column(c);
        if (c < windowFirst_ || c + count > windowFirst_ + window_.columns()) {
            const int size = std::min(std::max(count, WindowColumns), n - c + 1);
            if (!readColumns(*source_, firstColumn_ + c - 1, size, units_, window_)) {
                windowFirst_ = 1;
                window_.reset(0, rows_);
                return nullptr;
            }
            windowFirst_ = c;
        }
        return window_.column(c - windowFirst_ + 1);
    }

    // Columns read from the table at a time: a few pages of floats.
    static constexpr int WindowColumns = 64;

private:
    const WorkTable* whole_ = nullptr;
    const TextTable* source_ = nullptr;
    int firstColumn_ = 1;
    int units_ = 1;
    int rows_ = 0;
    WorkTable window_;
    int windowFirst_ = 1;
};

double ticksOf(float dT, double ticksPerSecond)
{
    return static_cast<double>(dT) / 100.0 * ticksPerSecond;
}

// The servos of the first `servos` whose positions differ between two
// columns (position rows only), counted.
int movingCount(const float* from, const float* to, int servos)
{
    int moving = 0;
    for (int i = 0; i < servos; ++i)
        moving += from[i] != to[i];
    return moving;
}

// What one step adds to the stream, known without building it: the commands
// it makes and the room the builder asks for first (a step the builder
// leaves out asks for none). The builder refuses a step whose room would take
// the stream past MaxMotionStreamBytes, so the counts below follow its
// reservations exactly.
struct StepSize
{
    int columns = 1; // block columns the step moves through
    bool reserves = false;
    double room = 0;
    double commands = 0;
};

// The step of block column i into the next (i < n), from what it needs of
// its columns: the In code and dT of column i + 1, the dT of column i + 2,
// and, asked for only when the code needs them, the servos that move into
// column i + 1 (moving()) and those that move through it to column i + 2
// (movingThree()).
template <typename Moving, typename MovingThree>
StepSize stepSizeOf(float code, float dtTo, float dtEnd, int i, int n, double ticksPerSecond,
                    const Moving& moving, const MovingThree& movingThree)
{
    StepSize z;
    if (code == 1.0f) {
        const double u = moving();
        double e = std::floor(ticksOf(dtTo, ticksPerSecond));
        if (e == 0)
            e = 1;
        const double limit = e - u;
        z.reserves = true;
        z.room = z.commands = std::max(limit, 1.0) + u;
    } else if (code == 3.0f && i + 2 <= n) {
        z.columns = 2;
        const float dtT = dtTo;
        const float dtW = dtEnd;
        if (dtT == 0.0f && dtW == 0.0f)
            return z;
        const int f = movingThree();
        const double total = num::roundHalfEven(
            (static_cast<double>(dtT) + static_cast<double>(dtW)) / 100.0 * ticksPerSecond);
        const double limit = total - f;
        z.reserves = true;
        z.room = z.commands = std::max(limit, 1.0) + f;
    } else if (code == 69.0f) {
        const double v = ticksOf(dtTo, ticksPerSecond);
        if (v == 0)
            return z;
        const double w = moving();
        const double passes = std::max(std::floor(v - w), 1.0);
        z.reserves = true;
        z.room = passes + w + 1;
        z.commands = passes + w;
    } else {
        const double v = std::floor(0.5 + ticksOf(dtTo, ticksPerSecond));
        if (v == 0)
            return z;
        const double g = moving();
        z.reserves = true;
        z.room = z.commands = std::max(v, g);
    }
    return z;
}

// The servos of the first `servos` whose position differs between column
// `c` and either of the next two (position rows only), counted.
int movingThroughCount(const float* c, const float* to, const float* end, int servos)
{
    int f = 0;
    for (int j = 0; j < servos; ++j)
        f += c[j] != to[j] || c[j] != end[j];
    return f;
}

// The same step read from its columns: `c` points at column i, followed by
// the next columns, `rows` floats apart.
StepSize stepSize(const float* c, int rows, int i, int n, int servos, double ticksPerSecond)
{
    const float* to = c + rows;
    const bool three = to[0] == 3.0f && i + 2 <= n;
    const float* end = three ? to + rows : nullptr;
    return stepSizeOf(
        to[0], to[1], three ? end[1] : 0.0f, i, n, ticksPerSecond,
        [&] { return movingCount(c + 3, to + 3, servos); },
        [&] { return movingThroughCount(c + 3, to + 3, end + 3, servos); });
}

// Builds the stream of one block from its columns. Tick counts are computed
// in double precision as dT / 100 first, then times baud / 30, so that
// flooring and rounding give the same counts as the autotime expects. The
// whole stream is built at once (build), or step by step (startPose, then
// step), each time after the bytes of the one before were taken (restart).
class StreamBuilder
{
public:
    StreamBuilder(BlockColumns& columns, int units, int baud)
        : t_(columns), servos_(8 * units), rows_(columns.rows()), baud_(baud),
          ticksPerSecond_(baud / 30.0)
    {
        moving_.reserve(static_cast<std::size_t>(servos_));
        last_.resize(static_cast<std::size_t>(servos_));
        a_.resize(static_cast<std::size_t>(servos_));
        b_.resize(static_cast<std::size_t>(servos_));
        c_.resize(static_cast<std::size_t>(servos_));
        lo_.resize(static_cast<std::size_t>(servos_));
        hi_.resize(static_cast<std::size_t>(servos_));
    }

    bool build(int n, std::vector<StreamStep>* steps, QString* error);
    QByteArray take()
    {
        out_.resize(len_);
        return std::move(out_);
    }

    // The start pose, when the block has one; false when the stream would be
    // too long (or the cells cannot be read).
    bool startPose(int n);
    // The step from block column i on (i < n); `i` moves past its columns.
    bool step(int& i, int n);
    // The bytes built since the last restart.
    const char* data() const { return out_.constData() + (len_ - fresh_); }
    qsizetype size() const { return fresh_; }
    void restart()
    {
        base_ += len_;
        len_ = 0;
        fresh_ = 0;
        p_ = out_.data();
    }

private:
    double ticks(float dT) const { return ticksOf(dT, ticksPerSecond_); }

    // Makes room for `commands` more commands; false if the stream would grow
    // past the largest one built.
    bool reserve(double commands)
    {
        const double bytes =
            static_cast<double>(base_) + static_cast<double>(len_) + 3.0 * commands;
        if (!(bytes <= static_cast<double>(MaxMotionStreamBytes)))
            return false;
        const qsizetype need = static_cast<qsizetype>(bytes) - base_;
        if (need > out_.size()) {
            out_.resize(std::max(need, std::min(2 * out_.size() + 3072, MaxMotionStreamBytes)));
            p_ = out_.data() + len_;
        }
        return true;
    }
    void emit(int servo, int position)
    {
        p_[0] = static_cast<char>(255);
        p_[1] = static_cast<char>(servo);
        p_[2] = static_cast<char>(position);
        p_ += 3;
        len_ += 3;
        fresh_ += 3;
    }

    // The step functions take column i of the step at `c`, the next columns
    // following rows_ floats apart.
    void collectMoving(const float* from, const float* to);
    bool speedConstant(const float* c);
    bool twoPoint(const float* c);
    void roundRobin(double v, double c2, double c3, double ticksLeft, int cursor);
    bool threePoint(const float* c);
    bool twoPointPasses(const float* c);

    BlockColumns& t_;
    const int servos_;
    const int rows_;
    const int baud_;
    const double ticksPerSecond_;

    QByteArray out_;
    // Bytes of the stream taken before the last restart, bytes in out_, and
    // those of them built since the last restart.
    qsizetype base_ = 0;
    qsizetype len_ = 0;
    qsizetype fresh_ = 0;
    char* p_ = nullptr;

    // Per step: the moving servos in ascending order and their working state,
    // indexed by place in moving_ (a_, b_, c_: start and coefficients).
    std::vector<int> moving_;
    std::vector<int> last_;
    std::vector<double> a_, b_, c_;
    std::vector<double> lo_, hi_;
    // Code 2's round robin: the servos (places in moving_) awake, one bit
    // each, and those asleep with the Tick they wake at: in a heap, soonest
    // first, for very long steps, else in one list per Tick (wakeAt_: the
    // first servo waking at that Tick, wakeNext_: the next one of its list).
    struct Sleeper
    {
        double tick;
        int servo;
    };
    std::vector<std::uint64_t> awake_;
    std::vector<Sleeper> sleepers_;
    std::vector<int> wakeAt_;
    std::vector<int> wakeNext_;
    std::vector<double> sentAt_;
    std::vector<int> missed_;
    std::vector<double> shares_;
};

void StreamBuilder::collectMoving(const float* from, const float* to)
{
    moving_.clear();
    const float* s = from + 3;
    const float* e = to + 3;
    for (int i = 0; i < servos_; ++i)
        if (s[i] != e[i])
            moving_.push_back(i);
}

bool StreamBuilder::startPose(int n)
{
    const float* c = t_.columns(1, 1, n);
    if (!c)
        return false;
    if (!(c[1] > 0.0f))
        return true;
    if (!reserve(servos_))
        return false;
    for (int i = 0; i < servos_; ++i)
        emit(i, rnd(c[3 + i]));
    return true;
}

// Code 1: every moving servo at constant speed; servos are evaluated at the
// Tick of their own command and sent only when their integer position changes.
bool StreamBuilder::speedConstant(const float* c)
{
    const float* to = c + rows_;
    const float* from = c + 3;
    const float* dest = to + 3;
    collectMoving(c, to);
    const int u = static_cast<int>(moving_.size());
    double e = std::floor(ticks(to[1]));
    if (e == 0)
        e = 1;
    const double limit = e - u;
    if (!reserve(std::max(limit, 1.0) + u))
        return false;
    for (int j = 0; j < u; ++j) {
        const int s = moving_[static_cast<std::size_t>(j)];
        a_[static_cast<std::size_t>(j)] = from[s];
        b_[static_cast<std::size_t>(j)] =
            static_cast<double>(dest[s]) - static_cast<double>(from[s]);
        last_[static_cast<std::size_t>(j)] = rnd(from[s]);
    }
    int present0 = rnd(from[0]);
    double k = 1;
    for (;;) {
        bool emitted = false;
        for (int j = 0; j < u; ++j) {
            const auto sj = static_cast<std::size_t>(j);
            const int s = moving_[sj];
            const int p = rnd(a_[sj] + b_[sj] * k / e);
            if (s == 0)
                present0 = p;
            if (p != last_[sj]) {
                emit(s, p);
                emitted = true;
                k += 1;
                if (k > limit)
                    goto finals;
                last_[sj] = p;
            }
        }
        if (!emitted) {
            emit(0, present0);
            k += 1;
            if (k > limit)
                break;
        }
    }
finals:
    for (int s : moving_)
        emit(s, rnd(dest[s]));
    return true;
}

// Code 2: one command per Tick, the moving servos taking turns; a servo whose
// position did not change passes its Tick on to the next one.
bool StreamBuilder::twoPoint(const float* c)
{
    const float* to = c + rows_;
    const float* from = c + 3;
    const float* dest = to + 3;
    const double v = std::floor(0.5 + ticks(to[1]));
    if (v == 0)
        return true;
    collectMoving(c, to);
    const int g = static_cast<int>(moving_.size());
    if (!reserve(std::max(v, static_cast<double>(g))))
        return false;
    if (g == 0) {
        const int hold = rnd(from[0]);
        for (double k = 1; k <= v; k += 1)
            emit(0, hold);
        return true;
    }
    for (int j = 0; j < g; ++j) {
        const int s = moving_[static_cast<std::size_t>(j)];
        a_[static_cast<std::size_t>(j)] = from[s];
        b_[static_cast<std::size_t>(j)] =
            static_cast<double>(dest[s]) - static_cast<double>(from[s]);
        last_[static_cast<std::size_t>(j)] = rnd(from[s]);
    }
    const double c2 = 3.0 / std::pow(v, 2);
    const double c3 = 2.0 / std::pow(v, 3);
    // The round robin starts after index 0, so servo 0 is reached last.
    const int cursor = moving_.front() == 0 ? 0 : g - 1;
    const double ticksLeft = v - g;
    if (ticksLeft >= 1)
        roundRobin(v, c2, c3, ticksLeft, cursor);
    for (int s : moving_)
        emit(s, rnd(dest[s]));
    return true;
}

// The Ticks of code 2 before its final commands: at Tick k every moving servo
// stands at share(k) of its way, and the next servo in turn whose integer
// position differs from the one it was last sent is sent it; when none does,
// the servo whose turn it is gets its position once more. When many servos
// in a row are found without a new position, they are put to sleep until the
// Tick at which their position can first change, found from the share of the
// way; only the servos awake are looked at, and runs of Ticks in which nobody
// is awake are written at once. The commands are those of trying every servo
// in turn at every Tick.
void StreamBuilder::roundRobin(double v, double c2, double c3, double ticksLeft, int cursor)
{
    const auto shareOf = [c2, c3](double k) {
        const double k2 = k * k;
        return c2 * k2 - c3 * (k2 * k);
    };
    const int g = static_cast<int>(moving_.size());
    // Where on its way each servo was when it was last sent (its start
    // before it is first sent).
    sentAt_.assign(a_.begin(), a_.begin() + g);
    // Every servo in turn at every Tick, while that stays cheap: until the
    // Ticks that found nobody with a new position have looked at 1024
    // servos in vain.
    double k = 1;
    for (int idle = 0; k <= ticksLeft && idle < 1024; k += 1) {
        const double o = shareOf(k);
        bool found = false;
        for (int tried = 0; tried < g; ++tried) {
            cursor = cursor + 1 == g ? 0 : cursor + 1;
            const auto sj = static_cast<std::size_t>(cursor);
            const double x = a_[sj] + b_[sj] * o;
            const int p = rnd(x);
            if (p != last_[sj]) {
                emit(moving_[sj], p);
                last_[sj] = p;
                sentAt_[sj] = x;
                found = true;
                break;
            }
        }
        if (!found) {
            const auto sc = static_cast<std::size_t>(cursor);
            emit(moving_[sc], last_[sc]);
            idle += g;
        }
    }
    if (k > ticksLeft)
        return;
    // The shares of the Ticks left, worked out once for the Ticks and the
    // searches below (unless the step is very long).
    const bool listed = ticksLeft <= double(1 << 20);
    shares_.clear();
    if (listed)
        for (double t = 0; t <= ticksLeft; t += 1)
            shares_.push_back(t < k ? 0.0 : shareOf(t));
    const auto share = [&](double t) {
        return listed ? shares_[static_cast<std::size_t>(t)] : shareOf(t);
    };
    awake_.assign(static_cast<std::size_t>((g + 63) / 64), 0);
    for (int j = 0; j < g; ++j)
        awake_[static_cast<std::size_t>(j / 64)] |= std::uint64_t(1) << (j % 64);
    sleepers_.clear();
    const auto later = [](const Sleeper& x, const Sleeper& y) { return x.tick > y.tick; };
    // Servos waking at a Tick are only marked awake, all of them before the
    // Tick is looked at, so the order in which they are woken does not
    // matter. Lists per Tick need one entry for every Tick left.
    if (listed) {
        wakeAt_.assign(static_cast<std::size_t>(ticksLeft) + 2, -1);
        wakeNext_.resize(static_cast<std::size_t>(g));
    }
    int sleeping = 0; // in the lists, waking before the final commands
    const auto sleepUntil = [&](double tick, int j) {
        if (listed) {
            const auto at = static_cast<std::size_t>(tick);
            wakeNext_[static_cast<std::size_t>(j)] = wakeAt_[at];
            wakeAt_[at] = j;
            ++sleeping;
        } else {
            sleepers_.push_back(Sleeper{tick, j});
            std::push_heap(sleepers_.begin(), sleepers_.end(), later);
        }
    };
    // After Tick `now`, at which servo j kept the position `last_[j]`: the first
    // Tick at which its position may differ (ticksLeft + 1: not before the
    // final commands).
    //
    // The share of the way rises with k up to the step's end (its slope
    // k (2 c2 - 3 c3 k) is positive below about v), and a point of the way is
    // computed within 1e-11 of its exact value (positions and ways within
    // 255, shares within 1e-14), far inside the margin kept from the halves
    // where the integer position changes: no servo sleeps through a Tick at
    // which it would have been sent.
    const auto nextChance = [&](int j, double now) {
        const auto sj = static_cast<std::size_t>(j);
        const double a = a_[sj];
        const double b = b_[sj];
        const double last = last_[sj];
        const double x = sentAt_[sj];
        const double margin = (std::fabs(a) + std::fabs(b) + 1.0) * 1e-9;
        double theta;
        if (b > 0) {
            // Sent just above a half, the position could fall back: keep looking.
            if (!(x > last - 0.5 + 2 * margin))
                return now + 1;
            theta = (last + 0.5 - margin - a) / b;
        } else {
            if (!(x < last + 0.5 - 2 * margin))
                return now + 1;
            theta = (last - 0.5 + margin - a) / b;
        }
        theta -= 1e-12;
        double lo = now + 1;
        if (lo > ticksLeft || share(lo) >= theta)
            return lo;
        if (share(ticksLeft) < theta)
            return ticksLeft + 1;
        // share(lo) < theta <= share(ticksLeft): the first Tick at theta lies
        // in (lo, ticksLeft]. A first guess from the inverse of the share
        // (3 u^2 - 2 u^3 = w at u = k / v, symmetric about u = 1/2: two
        // steps of Newton's method from u = r + r^2 / 3 + 0.532 r^3 with
        // r = sqrt(w / 3), its series at 0 bent to reach 1/2 at w = 1/2, are
        // within 1e-10 for every w up to 1/2), then the Ticks next to it
        // until the share crosses theta between two of them. Below 2^24
        // Ticks the share rises strictly from Tick to Tick (by more than
        // 3e-14 up to v - 1, while its rounding errors stay below 1e-15), so
        // that crossing is the first Tick at theta, which the search below
        // finds too; it is left to the search when the guess is not close.
        const bool upper = theta > 0.5;
        const double w = std::clamp(upper ? 1.0 - theta : theta, 0.0, 0.5);
        const double r = std::sqrt(w / 3.0);
        double u = r + r * r * (1.0 / 3.0 + 0.532 * r);
        if (u > 0)
            for (int i = 0; i < 2; ++i)
                u -= (u * u * (3.0 - 2.0 * u) - w) / (6.0 * u * (1.0 - u));
        const double guess = std::ceil(v * (upper ? 1.0 - u : u));
        if (v < double(1 << 24) && guess > lo && guess <= ticksLeft) {
            double t = guess;
            for (int tries = 0; tries < 4; ++tries) {
                if (share(t) < theta)
                    t += 1;
                else if (t - 1 > lo && share(t - 1) >= theta)
                    t -= 1;
                else
                    return t;
            }
        }
        double step = 1;
        double hi = ticksLeft;
        while (lo + step < ticksLeft) {
            if (share(lo + step) >= theta) {
                hi = lo + step;
                break;
            }
            lo += step;
            step *= 2;
        }
        while (hi - lo > 1) {
            const double mid = std::floor((lo + hi) / 2);
            if (share(mid) >= theta)
                hi = mid;
            else
                lo = mid;
        }
        return hi;
    };
    // The first servo awake in [from, to], or -1.
    const auto awakeIn = [&](int from, int to) {
        for (int j = from; j <= to;) {
            const std::uint64_t bits = awake_[static_cast<std::size_t>(j / 64)] >> (j % 64);
            if (bits) {
                const int at = j + std::countr_zero(bits);
                return at <= to ? at : -1;
            }
            j = (j / 64 + 1) * 64;
        }
        return -1;
    };
    int awakeCount = g;
    // A scan that looks at more servos than this without a new position
    // puts those it looked at to sleep; shorter scans cost less than that.
    constexpr std::size_t longScan = 8;
    const auto wake = [&](int j) {
        awake_[static_cast<std::size_t>(j / 64)] |= std::uint64_t(1) << (j % 64);
        ++awakeCount;
    };
    while (k <= ticksLeft) {
        if (listed) {
            // Every servo sleeps until a Tick after the one it fell asleep
            // at, and every Tick on the way is looked at or has no list.
            int& first = wakeAt_[static_cast<std::size_t>(k)];
            for (int j = first; j >= 0; j = wakeNext_[static_cast<std::size_t>(j)]) {
                wake(j);
                --sleeping;
            }
            first = -1;
        } else
            while (!sleepers_.empty() && sleepers_.front().tick <= k) {
                wake(sleepers_.front().servo);
                std::pop_heap(sleepers_.begin(), sleepers_.end(), later);
                sleepers_.pop_back();
            }
        if (awakeCount == 0) {
            // Nobody can move before the next one wakes: the servo whose
            // turn it is holds its position until then.
            double until = ticksLeft + 1;
            if (listed) {
                if (sleeping > 0) {
                    until = k + 1;
                    while (wakeAt_[static_cast<std::size_t>(until)] < 0)
                        until += 1;
                }
            } else if (!sleepers_.empty())
                until = std::min(sleepers_.front().tick, ticksLeft + 1);
            const auto sc = static_cast<std::size_t>(cursor);
            for (; k < until; k += 1)
                emit(moving_[sc], last_[sc]);
            continue;
        }
        const double o = share(k);
        missed_.clear();
        // Tries servo j: true when it has a new position, which is sent.
        const auto tryServo = [&](int j) {
            const auto sj = static_cast<std::size_t>(j);
            const double x = a_[sj] + b_[sj] * o;
            const int p = rnd(x);
            if (p == last_[sj]) {
                missed_.push_back(j);
                return false;
            }
            emit(moving_[sj], p);
            last_[sj] = p;
            sentAt_[sj] = x;
            cursor = j;
            return true;
        };
        bool found = false;
        if (awakeCount == g) {
            // Everybody awake: every servo in turn, after the cursor.
            for (int j = cursor, tried = 0; tried < g && !found; ++tried) {
                j = j + 1 == g ? 0 : j + 1;
                found = tryServo(j);
            }
        } else {
            for (int pass = 0; pass < 2 && !found; ++pass) {
                const int from = pass == 0 ? cursor + 1 : 0;
                const int to = pass == 0 ? g - 1 : cursor;
                for (int j = awakeIn(from, to); j >= 0 && !found; j = awakeIn(j + 1, to))
                    found = tryServo(j);
            }
        }
        if (!found) {
            const auto sc = static_cast<std::size_t>(cursor);
            emit(moving_[sc], last_[sc]);
        }
        if (missed_.size() > longScan)
            for (const int j : missed_) {
                const double next = nextChance(j, k);
                if (next > k + 1) {
                    awake_[static_cast<std::size_t>(j / 64)] &= ~(std::uint64_t(1) << (j % 64));
                    --awakeCount;
                    if (next <= ticksLeft)
                        sleepUntil(next, j);
                }
            }
        k += 1;
    }
}

// Code 3: a quartic through the middle pose without stopping there, from rest
// to rest, kept inside the range of the three poses. Em, U and the command
// time are single precision; the path is evaluated in double precision.
bool StreamBuilder::threePoint(const float* c)
{
    const float* midColumn = c + rows_;
    const float* toColumn = midColumn + rows_;
    const float dtT = midColumn[1];
    const float dtW = toColumn[1];
    if (dtT == 0.0f && dtW == 0.0f)
        return true;
    const float em = dtT == 0.0f ? 0.01f : static_cast<float>(static_cast<double>(dtT) / 100.0);
    float u = static_cast<float>(static_cast<double>(em) + static_cast<double>(dtW) / 100.0);
    if (u == em)
        u = static_cast<float>(static_cast<double>(em) + 0.01);
    const double E = em;
    const double U = u;
    const double e2 = std::pow(E, 2), e3 = std::pow(E, 3), e4 = std::pow(E, 4);
    const double u2 = std::pow(U, 2), u3 = std::pow(U, 3), u4 = std::pow(U, 4), u5 = std::pow(U, 5);
    const double den = e4 * u3 - 2 * e3 * u4 + e2 * u5;

    const float* from = c + 3;
    const float* mid = midColumn + 3;
    const float* dest = toColumn + 3;
    moving_.clear();
    for (int j = 0; j < servos_; ++j)
        if (from[j] != mid[j] || from[j] != dest[j])
            moving_.push_back(j);
    const int f = static_cast<int>(moving_.size());
    for (int j = 0; j < f; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        const int s = moving_[sj];
        const double S = from[s];
        const double K = mid[s];
        const double L = dest[s];
        const int rs = rnd(S), rk = rnd(K), rl = rnd(L);
        lo_[sj] = std::min({rs, rk, rl});
        hi_[sj] = std::max({rs, rk, rl});
        const double a4 = (u3 * (K - S) + (2 * e3 - 3 * e2 * U) * (L - S)) / den;
        const double a3 = -2 * (L - S + a4 * u4) / u3;
        const double a2 = -1.5 * a3 * U - 2 * a4 * u2;
        a_[sj] = a2;
        b_[sj] = a3;
        c_[sj] = a4;
        last_[sj] = rs;
    }
    const double total = num::roundHalfEven((static_cast<double>(dtT) + static_cast<double>(dtW)) /
                                            100.0 * ticksPerSecond_);
    const double limit = total - f;
    if (!reserve(std::max(limit, 1.0) + f))
        return false;

    int present0 = rnd(from[0]);
    double k = 1;
    // tau is a single precision value, so tau^2 is exact in double precision
    // and tau^3, tau^4 are correctly rounded products.
    float tau = static_cast<float>(30.0 / baud_);
    double t1 = tau, t2 = t1 * t1, t3 = t2 * t1, t4 = t2 * t2;
    auto advance = [&] {
        tau = static_cast<float>(30.0 * k / baud_);
        t1 = tau;
        t2 = t1 * t1;
        t3 = t2 * t1;
        t4 = t2 * t2;
    };
    for (;;) {
        bool emitted = false;
        for (int j = 0; j < f; ++j) {
            const auto sj = static_cast<std::size_t>(j);
            const int s = moving_[sj];
            const double S = from[s];
            double x = S + a_[sj] * t2 + b_[sj] * t3 + c_[sj] * t4;
            if (x < lo_[sj])
                x = lo_[sj];
            else if (x > hi_[sj])
                x = hi_[sj];
            const int p = rnd(x);
            if (s == 0)
                present0 = p;
            if (p != last_[sj]) {
                emit(s, p);
                emitted = true;
                k += 1;
                if (k > limit)
                    goto finals;
                advance();
                last_[sj] = p;
            }
        }
        if (!emitted) {
            emit(0, present0);
            k += 1;
            if (k > limit)
                break;
            advance();
        }
    }
finals:
    for (int s : moving_)
        emit(s, rnd(dest[s]));
    return true;
}

// Code 69: the cubic of code 2, scheduled in passes like code 1, with an
// unrounded Tick count.
bool StreamBuilder::twoPointPasses(const float* c)
{
    const float* to = c + rows_;
    const float* from = c + 3;
    const float* dest = to + 3;
    const double v = ticks(to[1]);
    if (v == 0)
        return true;
    collectMoving(c, to);
    const int w = static_cast<int>(moving_.size());
    const double limit = v - w;
    if (!reserve(std::max(std::floor(limit), 1.0) + w + 1))
        return false;
    const double v2 = std::pow(v, 2);
    const double v3 = std::pow(v, 3);
    for (int j = 0; j < w; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        const int s = moving_[sj];
        const double d = static_cast<double>(dest[s]) - static_cast<double>(from[s]);
        a_[sj] = 3 * d / v2;
        b_[sj] = -2 * d / v3;
        last_[sj] = rnd(from[s]);
    }
    int present0 = rnd(from[0]);
    double k = 1;
    for (;;) {
        bool emitted = false;
        for (int j = 0; j < w; ++j) {
            const auto sj = static_cast<std::size_t>(j);
            const int s = moving_[sj];
            const double k2 = k * k;
            const int p = rnd(static_cast<double>(from[s]) + a_[sj] * k2 + b_[sj] * (k2 * k));
            if (s == 0)
                present0 = p;
            if (p != last_[sj]) {
                emit(s, p);
                emitted = true;
                k += 1;
                last_[sj] = p;
                if (k > limit)
                    goto finals;
            }
        }
        if (!emitted) {
            emit(0, present0);
            k += 1;
            if (k > limit)
                break;
        }
    }
finals:
    for (int s : moving_)
        emit(s, rnd(dest[s]));
    return true;
}

bool StreamBuilder::step(int& i, int n)
{
    const bool three = i + 2 <= n;
    const float* c = t_.columns(i, three ? 3 : 2, n);
    if (!c)
        return false;
    const float code = c[rows_];
    if (code == 1.0f) {
        i += 1;
        return speedConstant(c);
    }
    if (code == 3.0f && three) {
        i += 2;
        return threePoint(c);
    }
    i += 1;
    if (code == 69.0f)
        return twoPointPasses(c);
    return twoPoint(c);
}

QString tooLongError()
{
    return QStringLiteral("The sequence is too long: its stream would exceed %1 MiB.")
        .arg(MaxMotionStreamBytes / (1024 * 1024));
}

bool StreamBuilder::build(int n, std::vector<StreamStep>* steps, QString* error)
{
    auto tooLong = [&] {
        if (error)
            *error = tooLongError();
        return false;
    };
    if (!startPose(n))
        return tooLong();
    if (steps && len_ > 0)
        steps->push_back(StreamStep{1, 1, 0, len_ / 3});
    int i = 1;
    while (i < n) {
        const int first = i + 1;
        const qsizetype start = len_;
        if (!step(i, n))
            return tooLong();
        if (steps)
            steps->push_back(StreamStep{first, i, start / 3, (len_ - start) / 3});
    }
    return true;
}

} // namespace

namespace {

bool unitsFit(int units, int baud, QString* error)
{
    if (units >= 1 && units <= 32 && baud > 0)
        return true;
    if (error)
        *error =
            QStringLiteral("Cannot build a stream for %1 units at %2 baud.").arg(units).arg(baud);
    return false;
}

// Every position sent lies between positions of the table, so checking the
// cells keeps every command byte in range. `c` is block column `column`.
bool positionsFit(const float* c, int rows, int column, QString* error)
{
    for (int r = 4; r <= rows; ++r) {
        const float v = c[r - 1];
        if (!(v >= 0.0f && v <= 255.0f)) {
            if (error)
                *error = QStringLiteral("Row %1 of column %2 holds %3, outside the servo "
                                        "positions 0 to 255.")
                             .arg(r)
                             .arg(column)
                             .arg(num::formatSingle(v));
            return false;
        }
    }
    return true;
}

// The steps of a block and its length, counted as its columns come in order
// (each step once all its columns are there), without building the stream.
class StepCounter
{
public:
    StepCounter(int n, int units, int baud, std::vector<StreamStep>& steps)
        : n_(n), servos_(8 * units), ticksPerSecond_(baud / 30.0), steps_(steps)
    {
        steps_.clear();
    }

    // Columns up to `last` are known, block column `first` of them at `c`,
    // the next ones following `rows` floats apart.
    void count(const float* c, int first, int last, int rows)
    {
        if (tooLong_)
            return;
        if (!started_)
            start(c[1]);
        while (next_ < n_ && (next_ + 2 <= last || last == n_)) {
            const StepSize z = stepSize(c + static_cast<std::size_t>(next_ - first) * rows, rows,
                                        next_, n_, servos_, ticksPerSecond_);
            if (!take(z))
                return;
        }
    }

    // Every step of the block from the facts of BlockCells and the block's
    // dT row as read, `durations` (block column c at [c - 1]).
    void count(const std::vector<float>& durations, const std::vector<float>& codes,
               const std::vector<std::uint16_t>& moving,
               const std::vector<std::uint16_t>& movingThree)
    {
        if (!started_)
            start(durations[0]);
        while (next_ < n_) {
            const auto at = static_cast<std::size_t>(next_);
            const StepSize z = stepSizeOf(
                codes[at], durations[at], next_ + 2 <= n_ ? durations[at + 1] : 0.0f, next_, n_,
                ticksPerSecond_, [&] { return int(moving[at - 1]); },
                [&] { return int(movingThree[at - 1]); });
            if (!take(z))
                return;
        }
    }

    // The column the next step starts from (where counting goes on).
    int next() const { return next_; }
    bool tooLong() const { return tooLong_; }
    qsizetype length() const { return static_cast<qsizetype>(bytes_); }

private:
    // Before the first step: step 1's dT > 0 sends the start pose.
    void start(float firstDuration)
    {
        started_ = true;
        if (firstDuration > 0.0f) {
            bytes_ = 3.0 * servos_;
            steps_.push_back(StreamStep{1, 1, 0, servos_});
        }
    }

    // Takes the step starting at column next_; false (and tooLong_) when
    // the room it reserves would make the stream too long.
    bool take(const StepSize& z)
    {
        if (z.reserves && !(bytes_ + 3.0 * z.room <= static_cast<double>(MaxMotionStreamBytes))) {
            tooLong_ = true;
            return false;
        }
        const auto commands = z.reserves ? static_cast<qsizetype>(z.commands) : 0;
        steps_.push_back(
            StreamStep{next_ + 1, next_ + z.columns, static_cast<qsizetype>(bytes_ / 3), commands});
        bytes_ += 3.0 * static_cast<double>(commands);
        next_ += z.columns;
        return true;
    }

    const int n_;
    const int servos_;
    const double ticksPerSecond_;
    std::vector<StreamStep>& steps_;
    bool started_ = false;
    bool tooLong_ = false;
    int next_ = 1;
    double bytes_ = 0;
};

} // namespace

std::optional<QByteArray> buildMotionStream(QStringView text, int n, int units, int baud,
                                            QString* error)
{
    if (!unitsFit(units, baud, error))
        return std::nullopt;
    if (n < 1)
        return QByteArray();
    WorkTable table;
    if (!readWorkTable(text, n, units, table, error))
        return std::nullopt;
    return buildMotionStream(table, n, units, baud, nullptr, error);
}

std::optional<QByteArray> buildMotionStream(const WorkTable& table, int n, int units, int baud,
                                            std::vector<StreamStep>* steps, QString* error)
{
    if (!unitsFit(units, baud, error))
        return std::nullopt;
    if (steps)
        steps->clear();
    if (n < 1)
        return QByteArray();
    if (table.columns() < n || table.rows() < 3 + 8 * units) {
        if (error)
            *error = QStringLiteral("The work table holds fewer than %1 columns of %2 units.")
                         .arg(n)
                         .arg(units);
        return std::nullopt;
    }
    for (int col = 1; col <= n; ++col)
        if (!positionsFit(table.column(col), table.rows(), col, error))
            return std::nullopt;
    BlockColumns columns(table);
    StreamBuilder builder(columns, units, baud);
    if (!builder.build(n, steps, error))
        return std::nullopt;
    return builder.take();
}

void BlockCells::reset(int firstColumn, int n, int units)
{
    firstColumn_ = firstColumn;
    n_ = std::max(n, 0);
    units_ = units;
    refused_ = !(units >= 1 && units <= 32 && n >= 1 && firstColumn >= 0);
    const auto size = static_cast<std::size_t>(refused_ ? 0 : n_);
    codes_.assign(size, std::numeric_limits<float>::quiet_NaN());
    moving_.assign(size, 0);
    movingThree_.assign(size, 0);
}

bool BlockCells::usable() const
{
    return !refused_ &&
           std::none_of(codes_.begin(), codes_.end(), [](float code) { return std::isnan(code); });
}

void BlockCells::take(int c, const float* cells, const float* next, const float* afterNext,
                      bool readable)
{
    if (refused_.load(std::memory_order_relaxed) || c < 1 || c > n_)
        return;
    const int rows = 3 + 8 * units_;
    if (!readable || !positionsFit(cells, rows, c, nullptr)) {
        refused_ = true;
        return;
    }
    const auto at = static_cast<std::size_t>(c - 1);
    const int servos = 8 * units_;
    codes_[at] = cells[0];
    if (next)
        moving_[at] = static_cast<std::uint16_t>(movingCount(cells + 3, next + 3, servos));
    if (next && afterNext)
        movingThree_[at] = static_cast<std::uint16_t>(
            movingThroughCount(cells + 3, next + 3, afterNext + 3, servos));
}

void BlockCells::gather(const TextTable& source)
{
    if (refused_)
        return;
    const int rows = 3 + 8 * units_;
    inParts(n_, PartColumns, [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        // Three columns at a time, each read once: column c and the next two.
        struct Column
        {
            int col = 0;
            bool readable = false;
            std::vector<float> values;
        };
        Column window[3];
        for (Column& w : window)
            w.values.resize(static_cast<std::size_t>(rows));
        const auto column = [&](int c) -> Column& {
            Column& w = window[c % 3];
            if (w.col != c) {
                w.col = c;
                w.readable = true;
                // Past a cell that is not a number the rest is read on; only
                // rows 2 and 3 may hold such a cell.
                for (int r = 1; r <= rows;) {
                    const int bad = readColumnCells(source, firstColumn_ + c - 1, r, rows,
                                                    w.values.data() + (r - 1));
                    if (bad == 0)
                        break;
                    w.values[static_cast<std::size_t>(bad - 1)] = 0.0f;
                    if (bad != StepTable::DtRow && bad != StepTable::TtRow) {
                        w.readable = false;
                        break;
                    }
                    r = bad + 1;
                }
            }
            return w;
        };
        for (auto i = from; i < to && !refused_.load(std::memory_order_relaxed); ++i) {
            const int c = static_cast<int>(i) + 1;
            const Column& w = column(c);
            const float* next = c + 1 <= n_ ? column(c + 1).values.data() : nullptr;
            const float* afterNext = c + 2 <= n_ ? column(c + 2).values.data() : nullptr;
            take(c, w.values.data(), next, afterNext, w.readable);
        }
    });
}

struct StreamPieces::State
{
    explicit State(BlockColumns&& c, int blockColumns, int blockUnits, int lineBaud)
        : columns(std::move(c)), builder(columns, blockUnits, lineBaud), n(blockColumns),
          units(blockUnits), baud(lineBaud)
    {
    }

    // Builds the next step into the builder; false at the end.
    bool nextStep()
    {
        builder.restart();
        offset = 0;
        if (!started) {
            started = true;
            return builder.startPose(n);
        }
        return next < n && builder.step(next, n);
    }

    BlockColumns columns;
    StreamBuilder builder;
    const int n;
    const int units;
    const int baud;
    bool started = false;
    int next = 1;
    // Bytes of the builder's last step handed out.
    qsizetype offset = 0;
};

StreamPieces::StreamPieces() = default;
StreamPieces::~StreamPieces() = default;

void StreamPieces::close()
{
    d_.reset();
    own_.reset();
    steps_.clear();
    durations_.clear();
    length_ = 0;
    position_ = 0;
}

bool StreamPieces::open(QStringView text, int n, int units, int baud, QString* error)
{
    close();
    if (!unitsFit(units, baud, error))
        return false;
    auto table = std::make_unique<WorkTable>();
    if (n >= 1 && !readWorkTable(text, n, units, *table, error))
        return false;
    if (!open(*table, n, units, baud, error))
        return false;
    own_ = std::move(table);
    return true;
}

bool StreamPieces::open(const WorkTable& table, int n, int units, int baud, QString* error)
{
    close();
    if (!unitsFit(units, baud, error))
        return false;
    if (n < 1)
        return true;
    if (table.columns() < n || table.rows() < 3 + 8 * units) {
        if (error)
            *error = QStringLiteral("The work table holds fewer than %1 columns of %2 units.")
                         .arg(n)
                         .arg(units);
        return false;
    }
    for (int col = 1; col <= n; ++col)
        if (!positionsFit(table.column(col), table.rows(), col, error))
            return false;
    StepCounter counter(n, units, baud, steps_);
    counter.count(table.column(1), 1, n, table.rows());
    durations_.resize(static_cast<std::size_t>(n));
    for (int col = 1; col <= n; ++col)
        durations_[static_cast<std::size_t>(col - 1)] = table.column(col)[1];
    if (counter.tooLong())
        return refuseTooLong(error);
    length_ = counter.length();
    d_ = std::make_unique<State>(BlockColumns(table), n, units, baud);
    return true;
}

bool StreamPieces::refuseTooLong(QString* error)
{
    steps_.clear();
    durations_.clear();
    if (error)
        *error = tooLongError();
    return false;
}

bool StreamPieces::open(const TextTable& source, int firstColumn, int n, int lastRow, int units,
                        int baud, QString* error)
{
    // A long block is read on several threads first, then opened from what
    // was read.
    if (partsOf(n, BlockCells::PartColumns) > 1 && unitsFit(units, baud, nullptr) &&
        lastRow >= 3 + 8 * units && !source.rowsHoldSeparators(1, 3 + 8 * units)) {
        BlockCells cells;
        cells.reset(firstColumn, n, units);
        cells.gather(source);
        return open(source, cells, lastRow, baud, error);
    }
    return openInWindows(source, firstColumn, n, lastRow, units, baud, error);
}

bool StreamPieces::open(const TextTable& source, const BlockCells& cells, int lastRow, int baud,
                        QString* error)
{
    const int firstColumn = cells.firstColumn_;
    const int n = cells.n_;
    const int units = cells.units_;
    const int rows = 3 + 8 * units;
    if (!cells.usable() || !unitsFit(units, baud, nullptr) || lastRow < rows ||
        source.rowsHoldSeparators(1, rows))
        return openInWindows(source, firstColumn, n, lastRow, units, baud, error);
    close();
    // The dT and tT rows as they are now; a cell there that is not a number
    // is left to the other form, which names it.
    durations_.resize(static_cast<std::size_t>(n));
    for (int c = 1; c <= n; ++c) {
        float two[2];
        if (readColumnCells(source, firstColumn + c - 1, StepTable::DtRow, StepTable::TtRow, two) !=
            0)
            return openInWindows(source, firstColumn, n, lastRow, units, baud, error);
        durations_[static_cast<std::size_t>(c - 1)] = two[0];
    }
    StepCounter counter(n, units, baud, steps_);
    counter.count(durations_, cells.codes_, cells.moving_, cells.movingThree_);
    if (counter.tooLong())
        return refuseTooLong(error);
    length_ = counter.length();
    d_ = std::make_unique<State>(BlockColumns(source, firstColumn, units), n, units, baud);
    return true;
}

bool StreamPieces::openInWindows(const TextTable& source, int firstColumn, int n, int lastRow,
                                 int units, int baud, QString* error)
{
    close();
    if (!unitsFit(units, baud, error))
        return false;
    if (n < 1)
        return true;
    const int rows = 3 + 8 * units;
    // The text of rows 1..lastRow is the block; without it the cells read
    // as that text gives them only when every row of the block is there and
    // no cell splits into several.
    const int lastColumn = firstColumn + n - 1;
    auto viaText = [&] {
        return open(source.rangeText(1, firstColumn, lastRow, lastColumn), n, units, baud, error);
    };
    if (lastRow < rows || source.rowsHoldSeparators(1, rows))
        return viaText();

    StepCounter counter(n, units, baud, steps_);
    durations_.resize(static_cast<std::size_t>(n));
    WorkTable part;
    int checked = 0;
    for (int c = 1;;) {
        const int size = std::min(BlockColumns::WindowColumns, n - c + 1);
        // A cell that is not a number or a position out of range: the text
        // gives the reason, as it would name the first in its own order.
        if (!readColumns(source, firstColumn + c - 1, size, units, part))
            return viaText();
        for (int k = std::max(c, checked + 1); k < c + size; ++k) {
            if (!positionsFit(part.column(k - c + 1), rows, k, nullptr))
                return viaText();
            durations_[static_cast<std::size_t>(k - 1)] = part.column(k - c + 1)[1];
        }
        checked = c + size - 1;
        counter.count(part.column(1), c, checked, rows);
        if (checked == n)
            break;
        c = counter.tooLong() ? checked + 1 : counter.next();
    }
    if (counter.tooLong())
        return refuseTooLong(error);
    length_ = counter.length();
    d_ = std::make_unique<State>(BlockColumns(source, firstColumn, units), n, units, baud);
    return true;
}

QByteArray StreamPieces::next(qsizetype max)
{
    const qsizetype want =
        std::clamp<qsizetype>(length_ - position_, 0, std::max<qsizetype>(max, 0));
    QByteArray out;
    if (want == 0 || !d_)
        return out;
    out.reserve(want);
    while (out.size() < want) {
        State& d = *d_;
        if (d.offset == d.builder.size()) {
            if (!d.nextStep())
                break;
            continue;
        }
        const qsizetype take = std::min(want - out.size(), d.builder.size() - d.offset);
        out.append(d.builder.data() + d.offset, take);
        d.offset += take;
    }
    position_ += out.size();
    return out;
}

bool StreamPieces::buildSteps(
    std::size_t firstStep, std::size_t endStep,
    const std::function<void(std::size_t, const char*, qsizetype)>& visit) const
{
    if (!d_)
        return true;
    BlockColumns columns = d_->columns.fresh();
    StreamBuilder builder(columns, d_->units, d_->baud);
    endStep = std::min(endStep, steps_.size());
    for (std::size_t j = firstStep; j < endStep; ++j) {
        const StreamStep& mark = steps_[j];
        if (mark.commands == 0)
            continue;
        builder.restart();
        // The start pose is the only step into column 1.
        int i = mark.firstColumn - 1;
        if (!(i == 0 ? builder.startPose(d_->n) : builder.step(i, d_->n)))
            return false;
        visit(j, builder.data(), builder.size());
    }
    return true;
}

bool generateStream(Session& s, QStringView text, int n, QString* error,
                    std::vector<StreamStep>* steps)
{
    s.motionStream.clear();
    if (steps)
        steps->clear();
    const int units = s.config.sscCount;
    const int baud = s.config.baudRate;
    std::optional<QByteArray> stream;
    WorkTable table;
    if (!steps || units < 1 || units > 32 || baud <= 0 || n < 1)
        stream = buildMotionStream(text, n, units, baud, error);
    else if (readWorkTable(text, n, units, table, error))
        stream = buildMotionStream(table, n, units, baud, steps, error);
    if (!stream)
        return false;
    s.motionStream = std::move(*stream);
    s.ui.progress.setProgress(0);
    return true;
}

bool openStream(Session& s, StreamPieces& pieces, int firstColumn, int n, int lastRow,
                QString* error, const BlockCells* cells)
{
    s.motionStream.clear();
    const int units = s.config.sscCount;
    const bool opened =
        cells && cells->covers(firstColumn, n, units)
            ? pieces.open(s.grid, *cells, lastRow, s.config.baudRate, error)
            : pieces.open(s.grid, firstColumn, n, lastRow, units, s.config.baudRate, error);
    if (!opened)
        return false;
    s.ui.progress.setProgress(0);
    return true;
}

} // namespace kavrel
