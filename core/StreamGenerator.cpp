#include "core/StreamGenerator.h"

#include "core/Numbers.h"
#include "core/Session.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavrel {

namespace {

// Nearest integer, halves to even. The operands are always within the byte
// range of a position here, so the int conversion is safe.
inline int rnd(double x)
{
    return num::roundHalfEvenInt(x);
}

// Builds the stream of one block from a parsed WorkTable. Tick counts are
// computed in double precision as dT / 100 first, then times baud / 30, so
// that flooring and rounding give the same counts as the autotime expects.
class StreamBuilder
{
public:
    StreamBuilder(const WorkTable& table, int units, int baud)
        : t_(table), servos_(8 * units), baud_(baud), ticksPerSecond_(baud / 30.0)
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

private:
    // Every column and servo asked for lies inside the table (columns 1..n,
    // servos of the configured units), so the cells are read unchecked.
    float pos(int col, int servo) const { return t_.column(col)[servo + 3]; }
    float dt(int col) const { return t_.column(col)[1]; }
    float code(int col) const { return t_.column(col)[0]; }
    double ticks(float dT) const { return static_cast<double>(dT) / 100.0 * ticksPerSecond_; }

    // Makes room for `commands` more commands; false if the stream would grow
    // past the largest one built.
    bool reserve(double commands)
    {
        const double bytes = static_cast<double>(len_) + 3.0 * commands;
        if (!(bytes <= static_cast<double>(MaxMotionStreamBytes)))
            return false;
        const qsizetype need = static_cast<qsizetype>(bytes);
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
    }

    void collectMoving(int from, int to);
    bool startPose();
    bool speedConstant(int i);
    bool twoPoint(int i);
    void roundRobin(double c2, double c3, double ticksLeft, int cursor);
    bool threePoint(int i);
    bool twoPointPasses(int i);

    const WorkTable& t_;
    const int servos_;
    const int baud_;
    const double ticksPerSecond_;

    QByteArray out_;
    qsizetype len_ = 0;
    char* p_ = nullptr;

    // Per step: the moving servos in ascending order and their working state,
    // indexed by place in moving_ (a_, b_, c_: start and coefficients).
    std::vector<int> moving_;
    std::vector<int> last_;
    std::vector<double> a_, b_, c_;
    std::vector<double> lo_, hi_;
    // Code 2's round robin: the servos (places in moving_) awake, one bit
    // each, and those asleep with the Tick they wake at, soonest first.
    struct Sleeper
    {
        double tick;
        int servo;
    };
    std::vector<std::uint64_t> awake_;
    std::vector<Sleeper> sleepers_;
};

void StreamBuilder::collectMoving(int from, int to)
{
    moving_.clear();
    const float* s = t_.column(from) + 3;
    const float* e = t_.column(to) + 3;
    for (int i = 0; i < servos_; ++i)
        if (s[i] != e[i])
            moving_.push_back(i);
}

bool StreamBuilder::startPose()
{
    if (!(dt(1) > 0.0f))
        return true;
    if (!reserve(servos_))
        return false;
    for (int i = 0; i < servos_; ++i)
        emit(i, rnd(pos(1, i)));
    return true;
}

// Code 1: every moving servo at constant speed; servos are evaluated at the
// Tick of their own command and sent only when their integer position changes.
bool StreamBuilder::speedConstant(int i)
{
    const int to = i + 1;
    collectMoving(i, to);
    const int u = static_cast<int>(moving_.size());
    double e = std::floor(ticks(dt(to)));
    if (e == 0)
        e = 1;
    const double limit = e - u;
    if (!reserve(std::max(limit, 1.0) + u))
        return false;
    for (int j = 0; j < u; ++j) {
        const int s = moving_[static_cast<std::size_t>(j)];
        a_[static_cast<std::size_t>(j)] = pos(i, s);
        b_[static_cast<std::size_t>(j)] =
            static_cast<double>(pos(to, s)) - static_cast<double>(pos(i, s));
        last_[static_cast<std::size_t>(j)] = rnd(pos(i, s));
    }
    int present0 = rnd(pos(i, 0));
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
        emit(s, rnd(pos(to, s)));
    return true;
}

// Code 2: one command per Tick, the moving servos taking turns; a servo whose
// position did not change passes its Tick on to the next one.
bool StreamBuilder::twoPoint(int i)
{
    const int to = i + 1;
    const double v = std::floor(0.5 + ticks(dt(to)));
    if (v == 0)
        return true;
    collectMoving(i, to);
    const int g = static_cast<int>(moving_.size());
    if (!reserve(std::max(v, static_cast<double>(g))))
        return false;
    if (g == 0) {
        const int hold = rnd(pos(i, 0));
        for (double k = 1; k <= v; k += 1)
            emit(0, hold);
        return true;
    }
    for (int j = 0; j < g; ++j) {
        const int s = moving_[static_cast<std::size_t>(j)];
        a_[static_cast<std::size_t>(j)] = pos(i, s);
        b_[static_cast<std::size_t>(j)] =
            static_cast<double>(pos(to, s)) - static_cast<double>(pos(i, s));
        last_[static_cast<std::size_t>(j)] = rnd(pos(i, s));
    }
    const double c2 = 3.0 / std::pow(v, 2);
    const double c3 = 2.0 / std::pow(v, 3);
    // The round robin starts after index 0, so servo 0 is reached last.
    const int cursor = moving_.front() == 0 ? 0 : g - 1;
    const double ticksLeft = v - g;
    if (ticksLeft >= 1)
        roundRobin(c2, c3, ticksLeft, cursor);
    for (int s : moving_)
        emit(s, rnd(pos(to, s)));
    return true;
}

// The Ticks of code 2 before its final commands: at Tick k every moving servo
// stands at share(k) of its way, and the next servo in turn whose integer
// position differs from the one it was last sent is sent it; when none does,
// the servo whose turn it is gets its position once more. Most servos keep
// their position for many Ticks, so each sleeps until the Tick at which its
// position can first change, found from the share of the way, and only the
// servos awake are looked at: the commands are those of trying every servo
// in turn at every Tick.
void StreamBuilder::roundRobin(double c2, double c3, double ticksLeft, int cursor)
{
    const auto share = [c2, c3](double k) {
        const double k2 = k * k;
        return c2 * k2 - c3 * (k2 * k);
    };
    const int g = static_cast<int>(moving_.size());
    awake_.assign(static_cast<std::size_t>((g + 63) / 64), 0);
    sleepers_.clear();
    const auto later = [](const Sleeper& x, const Sleeper& y) { return x.tick > y.tick; };
    const auto wake = [&](int j) {
        awake_[static_cast<std::size_t>(j / 64)] |= std::uint64_t(1) << (j % 64);
    };
    // After servo j was sent `last_[j]` at Tick `k`, from the point x of its
    // way: the first Tick at which its position may differ again (ticksLeft + 1:
    // not before the final commands).
    //
    // The share of the way rises with k up to the step's end (its slope
    // k (2 c2 - 3 c3 k) is positive below about v), and a point of the way is
    // computed within 1e-11 of its exact value (positions and ways within
    // 255, shares within 1e-14), far inside the margin kept from the halves
    // where the integer position changes: no servo sleeps through a Tick at
    // which it would have been sent.
    const auto nextChance = [&](int j, double k, double x) {
        const auto sj = static_cast<std::size_t>(j);
        const double a = a_[sj];
        const double b = b_[sj];
        const double last = last_[sj];
        const double margin = (std::fabs(a) + std::fabs(b) + 1.0) * 1e-9;
        double theta;
        if (b > 0) {
            // Just above a half the position could fall back: keep looking.
            if (!(x > last - 0.5 + 2 * margin))
                return k + 1;
            theta = (last + 0.5 - margin - a) / b;
        } else {
            if (!(x < last + 0.5 - 2 * margin))
                return k + 1;
            theta = (last - 0.5 + margin - a) / b;
        }
        theta -= 1e-12;
        double lo = k + 1;
        if (lo > ticksLeft || share(lo) >= theta)
            return lo;
        if (share(ticksLeft) < theta)
            return ticksLeft + 1;
        // share(lo) < theta <= share(hi): the first Tick at theta lies in (lo, hi].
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
    const auto sleep = [&](int j, double tick) {
        sleepers_.push_back(Sleeper{tick, j});
        std::push_heap(sleepers_.begin(), sleepers_.end(), later);
    };
    for (int j = 0; j < g; ++j) {
        const double first = nextChance(j, 0, a_[static_cast<std::size_t>(j)]);
        if (first <= 1)
            wake(j);
        else if (first <= ticksLeft)
            sleep(j, first);
    }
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
    for (double k = 1; k <= ticksLeft;) {
        while (!sleepers_.empty() && sleepers_.front().tick <= k) {
            wake(sleepers_.front().servo);
            std::pop_heap(sleepers_.begin(), sleepers_.end(), later);
            sleepers_.pop_back();
        }
        if (awakeIn(0, g - 1) < 0) {
            // Nobody can move before the next one wakes: the servo whose
            // turn it is holds its position until then.
            const double until =
                sleepers_.empty() ? ticksLeft + 1 : std::min(sleepers_.front().tick, ticksLeft + 1);
            const auto sc = static_cast<std::size_t>(cursor);
            for (; k < until; k += 1)
                emit(moving_[sc], last_[sc]);
            continue;
        }
        const double o = share(k);
        int found = -1;
        int p = 0;
        double x = 0;
        for (int pass = 0; pass < 2 && found < 0; ++pass) {
            const int from = pass == 0 ? cursor + 1 : 0;
            const int to = pass == 0 ? g - 1 : cursor;
            for (int j = awakeIn(from, to); j >= 0; j = awakeIn(j + 1, to)) {
                const auto sj = static_cast<std::size_t>(j);
                x = a_[sj] + b_[sj] * o;
                p = rnd(x);
                if (p != last_[sj]) {
                    found = j;
                    break;
                }
            }
        }
        if (found < 0) {
            const auto sc = static_cast<std::size_t>(cursor);
            emit(moving_[sc], last_[sc]);
        } else {
            const auto sf = static_cast<std::size_t>(found);
            emit(moving_[sf], p);
            last_[sf] = p;
            cursor = found;
            const double next = nextChance(found, k, x);
            if (next > k + 1) {
                awake_[sf / 64] &= ~(std::uint64_t(1) << (found % 64));
                if (next <= ticksLeft)
                    sleep(found, next);
            }
        }
        k += 1;
    }
}

// Code 3: a quartic through the middle pose without stopping there, from rest
// to rest, kept inside the range of the three poses. Em, U and the command
// time are single precision; the path is evaluated in double precision.
bool StreamBuilder::threePoint(int i)
{
    const int mid = i + 1;
    const int to = i + 2;
    const float dtT = dt(mid);
    const float dtW = dt(to);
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

    moving_.clear();
    {
        const float* s = t_.column(i) + 3;
        const float* k = t_.column(mid) + 3;
        const float* l = t_.column(to) + 3;
        for (int j = 0; j < servos_; ++j)
            if (s[j] != k[j] || s[j] != l[j])
                moving_.push_back(j);
    }
    const int f = static_cast<int>(moving_.size());
    for (int j = 0; j < f; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        const int s = moving_[sj];
        const double S = pos(i, s);
        const double K = pos(mid, s);
        const double L = pos(to, s);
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

    int present0 = rnd(pos(i, 0));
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
            const double S = pos(i, s);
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
        emit(s, rnd(pos(to, s)));
    return true;
}

// Code 69: the cubic of code 2, scheduled in passes like code 1, with an
// unrounded Tick count.
bool StreamBuilder::twoPointPasses(int i)
{
    const int to = i + 1;
    const double v = ticks(dt(to));
    if (v == 0)
        return true;
    collectMoving(i, to);
    const int w = static_cast<int>(moving_.size());
    const double limit = v - w;
    if (!reserve(std::max(std::floor(limit), 1.0) + w + 1))
        return false;
    const double v2 = std::pow(v, 2);
    const double v3 = std::pow(v, 3);
    for (int j = 0; j < w; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        const int s = moving_[sj];
        const double d = static_cast<double>(pos(to, s)) - static_cast<double>(pos(i, s));
        a_[sj] = 3 * d / v2;
        b_[sj] = -2 * d / v3;
        last_[sj] = rnd(pos(i, s));
    }
    int present0 = rnd(pos(i, 0));
    double k = 1;
    for (;;) {
        bool emitted = false;
        for (int j = 0; j < w; ++j) {
            const auto sj = static_cast<std::size_t>(j);
            const int s = moving_[sj];
            const double k2 = k * k;
            const int p = rnd(static_cast<double>(pos(i, s)) + a_[sj] * k2 + b_[sj] * (k2 * k));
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
        emit(s, rnd(pos(to, s)));
    return true;
}

bool StreamBuilder::build(int n, std::vector<StreamStep>* steps, QString* error)
{
    auto tooLong = [&] {
        if (error)
            *error = QStringLiteral("The sequence is too long: its stream would exceed %1 MiB.")
                         .arg(MaxMotionStreamBytes / (1024 * 1024));
        return false;
    };
    if (!startPose())
        return tooLong();
    if (steps && len_ > 0)
        steps->push_back(StreamStep{1, 1, 0, len_ / 3});
    int i = 1;
    while (i < n) {
        const float c = code(i + 1);
        const int first = i + 1;
        const qsizetype start = len_;
        bool ok;
        if (c == 1.0f) {
            ok = speedConstant(i);
            i += 1;
        } else if (c == 3.0f && i + 2 <= n) {
            ok = threePoint(i);
            i += 2;
        } else if (c == 69.0f) {
            ok = twoPointPasses(i);
            i += 1;
        } else {
            ok = twoPoint(i);
            i += 1;
        }
        if (!ok)
            return tooLong();
        if (steps)
            steps->push_back(StreamStep{first, i, start / 3, (len_ - start) / 3});
    }
    return true;
}

} // namespace

std::optional<QByteArray> buildMotionStream(QStringView text, int n, int units, int baud,
                                            QString* error)
{
    if (units < 1 || units > 32 || baud <= 0) {
        if (error)
            *error = QStringLiteral("Cannot build a stream for %1 units at %2 baud.")
                         .arg(units)
                         .arg(baud);
        return std::nullopt;
    }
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
    if (units < 1 || units > 32 || baud <= 0) {
        if (error)
            *error = QStringLiteral("Cannot build a stream for %1 units at %2 baud.")
                         .arg(units)
                         .arg(baud);
        return std::nullopt;
    }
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
    // Every position sent lies between positions of the table, so checking
    // the cells keeps every command byte in range.
    for (int col = 1; col <= n; ++col) {
        const float* c = table.column(col);
        for (int r = 4; r <= table.rows(); ++r) {
            const float v = c[r - 1];
            if (!(v >= 0.0f && v <= 255.0f)) {
                if (error)
                    *error = QStringLiteral("Row %1 of column %2 holds %3, outside the servo "
                                            "positions 0 to 255.")
                                 .arg(r)
                                 .arg(col)
                                 .arg(num::formatSingle(v));
                return std::nullopt;
            }
        }
    }
    StreamBuilder builder(table, units, baud);
    if (!builder.build(n, steps, error))
        return std::nullopt;
    return builder.take();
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

} // namespace kavrel
