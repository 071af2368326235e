/*
 * Draws the positions of the chosen servos over time and lets the user pan, zoom, hover and click
 * on the picture. The view is the time span from_ to to_, and painting and mouse handling convert
 * between seconds and pixels with xAt and timeAt over the same plotArea. Without a playhead each
 * paint draws the scene directly; with one, the scene is kept in a pixmap and only the playhead
 * line is drawn over it. Changing the view, servos or data only schedules a repaint, and
 * paintEvent compares its cached copies to decide whether the pixmap still holds.
 */
#include "ui/MotionPlotWidget.h"

#include "core/Numbers.h"
#include "core/PlotReduction.h"
#include "core/RobotConfig.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLineF>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

// Top of the vertical scale. Drawing and hoverText both scale by it, so a pointer row converts
// back to the position drawn there.
constexpr int MaxPosition = 255;

// Rounds to whole milliseconds before formatting: 1.23456 becomes 1.235.
QString seconds(double s)
{
    return num::formatDouble(std::round(s * 1000) / 1000);
}

// A time step for the axis marks: 1, 2 or 5 times a power of ten, so that
// marks stand at least `minSpacing` seconds apart.
double niceStep(double minSpacing)
{
    // The negated test also catches NaN, and zero must not reach log10.
    if (!(minSpacing > 0))
        return 1;
    // For minSpacing 0.3 the power is 0.1; 0.1 and 0.2 are too small, so 0.5 is returned.
    const double p = std::pow(10.0, std::floor(std::log10(minSpacing)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= minSpacing)
            return m * p;
    // Reached only if rounding leaves ten times the power just below minSpacing.
    return 10 * p;
}

} // namespace

// The model is used by reference in every paint and mouse handler, so it must outlive the widget.
MotionPlotWidget::MotionPlotWidget(MotionPlotModel& model, const RobotConfig& config,
                                   QWidget* parent)
    : QWidget(parent), model_(model), config_(config)
{
    setObjectName(QStringLiteral("motionPlot"));
    setMouseTracking(true);
    // Qt then skips erasing the background, which holds only because renderScene fills the whole
    // area before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model_, &MotionPlotModel::changed, this, &MotionPlotWidget::dataChanged);
    dataChanged();
}

// The index is the place in servos_, not the servo number, and must not be negative. After ten
// colours the list repeats, with every second round darker: index 12 is the third colour darkened,
// index 20 is the first colour again.
QColor MotionPlotWidget::servoColour(int index)
{
    static const QColor colours[] = {
        QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),   QColor(148, 103, 189),
        QColor(255, 127, 14), QColor(23, 190, 207), QColor(140, 86, 75),   QColor(227, 119, 194),
        QColor(127, 127, 127), QColor(188, 189, 34)};
    constexpr int n = int(sizeof colours / sizeof colours[0]);
    QColor c = colours[index % n];
    if ((index / n) % 2)
        c = c.darker(140);
    return c;
}

// The order matters: it decides each servo's colour, and later entries are drawn over earlier
// ones.
void MotionPlotWidget::setServos(std::vector<int> servos)
{
    servos_ = std::move(servos);
    update();
}

double MotionPlotWidget::totalSeconds() const
{
    const auto d = model_.data();
    return d->timeline ? d->timeline->totalSeconds() : 0.0;
}

void MotionPlotWidget::setView(double from, double to)
{
    const auto d = model_.data();
    const double tick = d->timeline ? d->timeline->tickSeconds() : 0.003125;
    // Keeps the span at least four ticks wide, so that xAt never divides by zero. With a tick of
    // 0.003125 s, a request for 1.0 to 1.005 widens about its middle to 0.99625 to 1.00875. A
    // reversed span is replaced the same way.
    if (!(to - from >= 4 * tick)) {
        const double mid = (from + to) / 2;
        from = mid - 2 * tick;
        to = mid + 2 * tick;
    }
    from_ = from;
    to_ = to;
    // From here on new data leaves the chosen span alone, until fitAll turns fitting on again.
    fitted_ = false;
    update();
}

void MotionPlotWidget::fitAll()
{
    const double total = totalSeconds();
    from_ = 0;
    // An empty timeline still gets a span of one second, because xAt divides by the span.
    to_ = total > 0 ? total : 1;
    fitted_ = true;
    update();
}

// A fitted view follows the new length of the motion; a view the user has panned or zoomed stays
// where it is.
void MotionPlotWidget::dataChanged()
{
    if (fitted_)
        fitAll();
    else
        update();
}

// A negative time means that there is no playhead.
void MotionPlotWidget::setPlayhead(double s)
{
    if (s == playhead_)
        return;
    const double was = playhead_;
    playhead_ = s;
    // When the line appears or disappears, paintEvent switches between direct drawing and the
    // cached pixmap, so the whole widget has to be repainted.
    if (was < 0 || s < 0 || scene_.isNull()) {
        update();
        return;
    }
    // Over the scene drawn once, only the strips of the old and the new line.
    const QRect a = plotArea();
    // The strip must cover the two-pixel pen at a fractional x: for 100.7 it spans columns 98 to
    // 102.
    for (const double t : {was, s})
        update(QRect(int(std::floor(xAt(t, a))) - 2, a.top(), 5, a.height()));
}

void MotionPlotWidget::drawPlayhead(QPainter& p, const QRect& a) const
{
    if (playhead_ < 0)
        return;
    // Inside the frame, over everything else.
    p.save();
    // One pixel in from each edge, so that the line does not paint over the frame.
    p.setClipRect(a.adjusted(1, 1, -1, -1));
    const double x = xAt(playhead_, a);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QLineF(x, a.top(), x, a.bottom()));
    p.restore();
}

// Leaves room for the position marks on the left, two text lines above (step number and label) and
// the time marks below. The minimum of 10 keeps width and height usable as divisors however small
// the widget gets.
QRect MotionPlotWidget::plotArea(const QSize& size) const
{
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("255")) + 10;
    const int top = 2 * fm.height() + 6;
    const int bottom = fm.height() + 6;
    return QRect(left, top, std::max(size.width() - left - 8, 10),
                 std::max(size.height() - top - bottom, 10));
}

// The inverse of xAt. With a view of 2 to 6 s, a left edge at 30 and a width of 400, x = 130 gives
// 2 + 100 / 400 * 4 = 3 s.
double MotionPlotWidget::timeAt(double x, const QRect& a) const
{
    return from_ + (x - a.left()) / a.width() * (to_ - from_);
}

double MotionPlotWidget::xAt(double s, const QRect& a) const
{
    return a.left() + (s - from_) / (to_ - from_) * a.width();
}

double MotionPlotWidget::timeAt(double x) const
{
    return timeAt(x, plotArea());
}

double MotionPlotWidget::xAt(double s) const
{
    return xAt(s, plotArea());
}

void MotionPlotWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (playhead_ < 0) {
        // Drops the pixmap while there is no playhead; setPlayhead reads a null scene_ as a sign
        // that a strip update is not enough.
        scene_ = QPixmap();
        sceneData_.reset();
        render(p, size());
        return;
    }
    // While a sequence plays only the playhead moves: the rest is drawn once
    // for the data, view, servos and size it shows.
    const qreal dpr = devicePixelRatioF();
    const auto shown = model_.data();
    if (scene_.isNull() || sceneData_ != shown || sceneView_ != std::pair(from_, to_) ||
        sceneServos_ != servos_ || scene_.deviceIndependentSize() != QSizeF(size()) ||
        scene_.devicePixelRatio() != dpr) {
        // The pixmap is sized in device pixels, while renderScene goes on drawing in logical ones:
        // 800 x 600 at a ratio of 1.5 gives 1200 x 900.
        scene_ = QPixmap((QSizeF(size()) * dpr).toSize());
        scene_.setDevicePixelRatio(dpr);
        QPainter sp(&scene_);
        renderScene(sp, size());
        sceneData_ = shown;
        sceneView_ = {from_, to_};
        sceneServos_ = servos_;
    }
    p.drawPixmap(0, 0, scene_);
    if (shown->timeline)
        drawPlayhead(p, plotArea());
}

// Draws scene and playhead without touching the cache, for whatever size is passed in, which need
// not be the widget's own.
void MotionPlotWidget::render(QPainter& p, const QSize& size) const
{
    renderScene(p, size);
    if (model_.data()->timeline)
        drawPlayhead(p, plotArea(size));
}

// Draws everything except the playhead, which is what makes the result reusable between playhead
// moves. The layers go from back to front: background, bands, step boundaries, limits and tracks
// inside a clip, then the frame, marks, captions and step labels outside it.
void MotionPlotWidget::renderScene(QPainter& p, const QSize& size) const
{
    const QRect a = plotArea(size);
    const QPalette& pal = palette();
    p.fillRect(QRect(QPoint(0, 0), size), pal.color(QPalette::Base));
    p.setFont(font());
    const QFontMetrics fm(font());
    const auto plot = model_.data();
    // Larger positions lie higher up. With top 40 and height 510, position 0 maps to 550, just
    // below the last row, and 255 maps to 40.
    auto yAt = [&](double position) {
        return a.bottom() + 1 - position / MaxPosition * a.height();
    };

    if (!plot->timeline) {
        p.setPen(pal.color(QPalette::Text));
        p.drawText(a, Qt::AlignCenter,
                   plot->error.isEmpty() ? QStringLiteral("Building the plot...") : plot->error);
        return;
    }
    const MotionTimeline& m = *plot->timeline;
    const double tick = m.tickSeconds();
    const auto& steps = m.steps();
    p.save();
    p.setClipRect(a);

    // Steps the line cannot carry: a tinted band over their time on the line,
    // one band for a run of them.
    {
        // The tint mixed with the background: an opaque fill is a plain
        // memory fill, where a translucent one is blended pixel by pixel.
        const QColor base = pal.color(QPalette::Base);
        const QColor tint(255, 120, 100);
        const double w = 70.0 / 255.0;
        const QColor band(int(base.red() * (1 - w) + tint.red() * w),
                          int(base.green() * (1 - w) + tint.green() * w),
                          int(base.blue() * (1 - w) + tint.blue() * w));
        // A negative open means that no band is being collected.
        double open = -1, close = -1;
        // Clamps the band to the plot and makes it at least one pixel wide, so that a short
        // flagged step still shows when zoomed far out.
        auto flush = [&] {
            if (open < 0)
                return;
            const double x0 = std::max(xAt(open, a), double(a.left()));
            const double x1 = std::min(xAt(close, a), double(a.right() + 1));
            if (x1 > a.left() && x0 <= a.right())
                p.fillRect(QRect(int(x0), a.top(), std::max(int(x1) - int(x0), 1), a.height()),
                           band);
            open = -1;
        };
        // Bounded by both lists, since the budget may hold fewer entries than there are steps.
        for (std::size_t i = 0; i < steps.size() && i < plot->budget.steps.size(); ++i) {
            if (!plot->budget.steps[i].flagged() || steps[i].ticks == 0)
                continue;
            const double t0 = double(steps[i].firstTick) * tick;
            const double t1 = double(steps[i].firstTick + steps[i].ticks) * tick;
            // Flagged steps at 0 to 1 s and 1 to 2 s share one band; one starting at 2.5 s first
            // flushes it. The tolerance keeps rounding from splitting neighbours.
            if (open >= 0 && t0 > close + 1e-12)
                flush();
            if (open < 0)
                open = t0;
            close = t1;
        }
        flush();
    }

    // Step boundaries, at most one line every three pixels.
    const QColor boundary = pal.color(QPalette::Mid);
    p.setPen(QPen(boundary, 0));
    {
        double lastX = -1e9;
        // Finds the first step that ends at or after the left edge, which relies on the steps
        // being in time order. For an edge at tick 320, a step over ticks 200 to 300 is passed
        // over and one over 300 to 350 is the first.
        auto first = std::lower_bound(steps.begin(), steps.end(), from_ / tick,
                                      [](const TimelineStep& s, double t) {
                                          return double(s.firstTick + s.ticks) < t;
                                      });
        for (auto it = first; it != steps.end(); ++it) {
            const double x = xAt(double(it->firstTick) * tick, a);
            if (x > a.right())
                break;
            if (x - lastX < 3)
                continue;
            p.drawLine(QLineF(x, a.top(), x, a.bottom()));
            lastX = x;
        }
    }

    // The limits of the shown servos.
    for (std::size_t k = 0; k < servos_.size(); ++k) {
        // Servos beyond the last configured row have no limits to draw, though their tracks may
        // still be drawn below.
        const int row = servos_[k] + RobotConfig::FirstRow;
        if (row > RobotConfig::LastRow)
            continue;
        QColor c = servoColour(int(k));
        c.setAlpha(110);
        p.setPen(QPen(c, 0, Qt::DashLine));
        for (int limit : {int(config_.lowerLimit[std::size_t(row)]),
                          int(config_.upperLimit[std::size_t(row)])}) {
            const double y = yAt(limit);
            p.drawLine(QLineF(a.left(), y, a.right(), y));
        }
    }

    // The tracks: one position range per pixel column, drawn as a vertical
    // line that also reaches the previous column's range, so that the trace
    // runs on without slanted joins. The pens are opaque and a later servo is
    // drawn over an earlier one, so each column is worked out from the last
    // servo back and only the rows no later servo covers are drawn: the same
    // picture, and a column covered from top to bottom costs nothing more.
    const int columns = a.width();
    const std::size_t shown = servos_.size();
    std::vector<std::vector<ColumnRange>> ranges(shown);
    // A servo the timeline does not have keeps an empty list, which the column loop skips. The
    // others are indexed by column, so they need one range for each.
    for (std::size_t k = 0; k < shown; ++k)
        if (servos_[k] >= 0 && servos_[k] < m.servoCount())
            reduceTrack(m.track(servos_[k]), tick, from_, to_, columns, ranges[k]);
    std::vector<std::vector<QLine>> lines(shown);
    auto rowOf = [&](int position) { return int(std::lround(yAt(position))); };
    // Rows covered in the current column, as sorted disjoint [top, bottom].
    std::vector<std::pair<int, int>> covered, merged;
    for (int c = 0; c < columns; ++c) {
        covered.clear();
        const int x = a.left() + c;
        for (std::size_t k = shown; k-- > 0;) {
            if (ranges[k].empty())
                continue;
            const ColumnRange r = ranges[k][std::size_t(c)];
            const ColumnRange before = c > 0 ? ranges[k][std::size_t(c - 1)] : r;
            // Stretches the range just far enough to meet the previous column's: after 10 to 20, a
            // range of 30 to 35 is drawn as 20 to 35; after 30 to 35, a range of 10 to 20 is drawn
            // as 10 to 30.
            const int low = r.low > before.high ? before.high : r.low;
            const int high = r.high < before.low ? before.low : r.high;
            // Rows count downwards, so the high position gives the top row.
            int top = rowOf(high), bottom = rowOf(low);
            // The visible parts: [top, bottom] less the covered rows.
            int from = top;
            // Emits the gaps between covered spans. For rows 10 to 30 with 15 to 20 covered, this
            // adds 10 to 14 and moves on to 21; the rest, 21 to 30, is added after the loop.
            for (const auto& [t, b] : covered) {
                if (b < from)
                    continue;
                if (t > bottom)
                    break;
                if (t > from)
                    lines[k].emplace_back(x, from, x, t - 1);
                from = std::max(from, b + 1);
                if (from > bottom)
                    break;
            }
            if (from <= bottom)
                lines[k].emplace_back(x, from, x, bottom);
            // Merge [top, bottom] into the covered rows.
            merged.clear();
            // Overlapping or touching spans fuse, which keeps the list sorted and disjoint. With
            // 10 to 20 and 40 to 50 covered, adding 21 to 30 gives 10 to 30 and 40 to 50.
            bool placed = false;
            for (const auto& span : covered) {
                if (span.second + 1 < top) {
                    merged.push_back(span);
                } else if (span.first > bottom + 1) {
                    if (!placed) {
                        merged.emplace_back(top, bottom);
                        placed = true;
                    }
                    merged.push_back(span);
                } else {
                    top = std::min(top, span.first);
                    bottom = std::max(bottom, span.second);
                }
            }
            if (!placed)
                merged.emplace_back(top, bottom);
            covered.swap(merged);
            // The column is full, so no earlier servo can show in it.
            if (covered.size() == 1 && covered.front().first <= a.top() &&
                covered.front().second >= a.bottom())
                break;
        }
    }
    for (std::size_t k = 0; k < shown; ++k) {
        if (lines[k].empty())
            continue;
        // A thin pen keeps the raster engine on its fast line path; the
        // device pixel ratio makes it two pixels wide on a 2x screen.
        QPen pen(servoColour(int(k)), std::max(1.0, p.device()->devicePixelRatioF()));
        // A cosmetic width is not scaled by the painter, so the device pixel ratio is not applied
        // twice.
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLines(lines[k].data(), int(lines[k].size()));
    }

    // Ends the clip to the plot area; the marks and step labels below are drawn outside it.
    p.restore();

    // Frame, position marks and time marks.
    p.setPen(pal.color(QPalette::Text));
    p.drawRect(a.adjusted(0, 0, -1, -1));
    for (int v : {0, 127, 254}) {
        const double y = yAt(v);
        p.drawText(QRectF(0, y - fm.height() / 2.0, a.left() - 5, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    // Aims for marks at least 80 pixels apart: 800 pixels showing 4 s need 0.4 s, which niceStep
    // raises to 0.5 s, or 100 pixels.
    const double markStep = niceStep((to_ - from_) / std::max(a.width() / 80.0, 1.0));
    // Starts at the first multiple of the step inside the view: from 0.7 with a step of 0.5, that
    // is 1.0. The tolerance keeps a mark that falls right on the end despite rounding.
    for (double t = std::ceil(from_ / markStep) * markStep; t <= to_ + 1e-12; t += markStep) {
        const double x = xAt(t, a);
        p.drawLine(QLineF(x, a.bottom(), x, a.bottom() + 4));
        const QString text = seconds(t) + QStringLiteral(" s");
        p.drawText(QRectF(x - 50, a.bottom() + 4, 100, fm.height()), Qt::AlignCenter, text);
    }

    // The shown servos' captions in their colours, in a box at the plot's top
    // right (as many as fit in half its width).
    {
        const double y = a.top() + 4 + fm.ascent();
        double x = a.right() - 4;
        double left = x;
        struct Entry
        {
            double x;
            QString caption;
            QColor colour;
        };
        std::vector<Entry> entries;
        // Works leftwards from the last servo, so the captions read in servos_ order. The first
        // one that does not fit ends the loop, leaving out the servos before it as well.
        for (std::size_t k = servos_.size(); k-- > 0;) {
            const int row = servos_[k] + RobotConfig::FirstRow;
            if (row > RobotConfig::LastRow)
                continue;
            const QString caption = config_.captions[std::size_t(row)];
            const double w = fm.horizontalAdvance(caption) + fm.height() + 8;
            if (x - w < a.left() + a.width() / 2.0)
                break;
            x -= w;
            left = x;
            entries.push_back({x, caption, servoColour(int(k))});
        }
        if (!entries.empty()) {
            // Drawn only now because its width depends on how many captions fitted.
            const QRectF box(left - 4, a.top() + 2, a.right() - 2 - (left - 4), fm.height() + 4);
            p.fillRect(box, pal.color(QPalette::Base));
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(box);
            for (const Entry& e : entries) {
                p.fillRect(QRectF(e.x, y - fm.ascent() + 2, fm.height() - 4, fm.height() - 4),
                           e.colour);
                p.setPen(pal.color(QPalette::Text));
                p.drawText(QPointF(e.x + fm.height(), y), e.caption);
            }
        }
    }

    // Step numbers and labels above the plot, where there is room.
    {
        // The x from which the next text may start. A step at 100 with text 40 wide blocks steps
        // that start before 148.
        double freeFrom = a.left();
        for (const TimelineStep& s : steps) {
            const double x = xAt(double(s.firstTick) * tick, a);
            if (x > a.right())
                break;
            if (x < a.left() - 1 || x < freeFrom)
                continue;
            QString number = QString::number(s.firstColumn);
            if (s.lastColumn != s.firstColumn)
                number += u'-' + QString::number(s.lastColumn);
            const int w = std::max(fm.horizontalAdvance(number), fm.horizontalAdvance(s.label));
            p.drawText(QPointF(x + 2, a.top() - fm.descent() - fm.height() - 3), number);
            if (!s.label.isEmpty())
                p.drawText(QPointF(x + 2, a.top() - fm.descent() - 3), s.label);
            freeFrom = x + w + 8;
        }
    }
}

// Describes the shown servo whose position at the pointer's time is nearest to the pointer's
// height, plus the step under way. Returns an empty string outside the plot, without a timeline or
// when no shown servo is in it.
QString MotionPlotWidget::hoverText(const QPoint& pos) const
{
    const QRect a = plotArea();
    const auto plot = model_.data();
    if (!a.contains(pos) || !plot->timeline || servos_.empty())
        return {};
    const MotionTimeline& m = *plot->timeline;
    // The view may reach to the left of zero, where the timeline has no times.
    const double t = std::max(timeAt(pos.x(), a), 0.0);
    const double position = (a.bottom() + 1 - pos.y()) * double(MaxPosition) / a.height();
    int best = -1;
    double bestDistance = 1e9;
    for (int servo : servos_) {
        if (servo < 0 || servo >= m.servoCount())
            continue;
        const double d = std::abs(m.positionAt(servo, t) - position);
        // On a tie the servo listed first wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = servo;
        }
    }
    if (best < 0)
        return {};
    const int row = best + RobotConfig::FirstRow;
    const QString caption = row <= RobotConfig::LastRow ? config_.captions[std::size_t(row)]
                                                        : QString::number(best);
    QString text = QStringLiteral("%1 (servo %2)\n%3 s: position %4")
                       .arg(caption)
                       .arg(best)
                       .arg(seconds(t))
                       .arg(m.positionAt(best, t));
    // A negative index means that no step lies at this time, and the text ends after the position.
    const int i = m.stepAt(t);
    if (i >= 0) {
        const TimelineStep& s = m.steps()[std::size_t(i)];
        text += QStringLiteral("\nstep %1").arg(s.firstColumn);
        if (s.lastColumn != s.firstColumn)
            text += u'-' + QString::number(s.lastColumn);
        if (s.startPose)
            text += QStringLiteral(" (start pose)");
        else if (!s.label.isEmpty())
            text += QStringLiteral(" ") + s.label;
        if (std::size_t(i) < plot->budget.steps.size()) {
            const StepBudget& b = plot->budget.steps[std::size_t(i)];
            if (b.overrun)
                text += QStringLiteral("\nruns over its dT: %1 s on the line for %2 s")
                            .arg(seconds(b.lineSeconds), seconds(b.nominalSeconds));
            // Converts seconds to milliseconds with three decimals: 0.0123456 becomes 12.346.
            if (b.starved)
                text += QStringLiteral("\nservo %1 waits %2 ms for an update")
                            .arg(b.intervalServo)
                            .arg(num::formatDouble(std::round(b.longestIntervalSeconds * 1e6) / 1000));
        }
    }
    return text;
}

bool MotionPlotWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = hoverText(help->pos());
        // Without text, a tip still showing from an earlier place has to be hidden.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void MotionPlotWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    pressed_ = true;
    dragging_ = false;
    pressAt_ = e->position().toPoint();
    // The drag is worked out from the view at the press and not from the last move, so rounding
    // does not add up along the way.
    pressFrom_ = from_;
    pressTo_ = to_;
}

void MotionPlotWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_)
        return;
    const QPoint d = e->position().toPoint() - pressAt_;
    // Movement under four pixels still counts as a click. Once a drag has begun, moving back near
    // the start does not undo it.
    if (!dragging_ && d.manhattanLength() < 4)
        return;
    dragging_ = true;
    // The picture follows the pointer: 200 pixels to the right, on a plot 800 wide showing 4 s,
    // moves the view 1 s earlier.
    const double shift = -double(d.x()) / plotArea().width() * (pressTo_ - pressFrom_);
    setView(pressFrom_ + shift, pressTo_ + shift);
}

void MotionPlotWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    // A drag has already moved the view, so only a press without one selects a step.
    if (dragging_)
        return;
    const auto plot = model_.data();
    if (!plot->timeline || !plotArea().contains(e->position().toPoint()))
        return;
    const int i = plot->timeline->stepAt(timeAt(e->position().x()));
    if (i >= 0)
        Q_EMIT stepClicked(plot->timeline->steps()[std::size_t(i)].firstColumn);
}

void MotionPlotWidget::wheelEvent(QWheelEvent* e)
{
    // Qt reports 120 units for one notch of a common wheel; finer devices give fractions, which
    // pow handles as well.
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const double factor = std::pow(0.8, notches);
    const double at = timeAt(e->position().x());
    const double total = std::max(totalSeconds(), 0.001);
    // Scales both sides about the time under the pointer, so that it stays in place. One notch up
    // at 4 s in a view of 0 to 10 gives 0.8 to 8.8, with 4 s still 40 percent across.
    double from = at - (at - from_) * factor;
    double to = at + (to_ - at) * factor;
    // Limits zooming out to twice the motion's length, centred on it: 10 s shows as -5 to 15. At
    // this limit the pointer's time no longer stays put.
    if (to - from > 2 * total) {
        from = -0.5 * total;
        to = 1.5 * total;
    }
    setView(from, to);
    e->accept();
}

} // namespace kavrel
