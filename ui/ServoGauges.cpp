/*
 * Draws a horizontal gauge for each servo of the units in use, grouped in blocks of eight under
 * unit headings. Captions, scales and positions are kept for all 256 servo numbers, while gauges_
 * and headings_ hold rectangles only for the units shown. layOut computes those rectangles, and
 * heightForWidth uses the same code to measure, so the reported height matches the drawn one.
 * Painting, tool tips and the rectangle queries read what the last layout stored. A new position
 * repaints just its gauge; a changed configuration, font or palette goes through relayout.
 */
#include "ui/ServoGauges.h"

#include "core/RobotConfig.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace kavrel {

namespace {

constexpr int Top = 254; // the scale's last position; 255 shows at its end

// The servo must not be negative: the cast would turn -1 into a huge index.
std::size_t at(int servo)
{
    return static_cast<std::size_t>(servo);
}

QFont boldOf(QFont f)
{
    f.setBold(true);
    return f;
}

// A window background in the lower half of the 0 to 255 lightness range counts as dark.
bool darkPalette(const QPalette& pal)
{
    return pal.color(QPalette::Window).lightness() < 128;
}

QColor homeColour(const QPalette& pal)
{
    return darkPalette(pal) ? QColor(110, 220, 130) : QColor(0, 130, 60);
}

// Used both to measure and to draw captions; if the two differed, a wrapped caption would not fit
// the row height computed for it. A caption without spaces can still break.
constexpr int WrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

} // namespace

ServoGauges::ServoGauges(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("servoGauges"));
    // -1 stands for no position received: no needle is drawn and the number shows as "-".
    positions_.fill(-1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, since a narrower widget puts fewer units side by
    // side and grows taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ServoGauges::setConfig(const RobotConfig& config)
{
    // At least one unit is shown, even for a configured count of 0.
    const int units = std::clamp<int>(config.sscCount, 1, RobotConfig::Units);
    bool changed = units != units_;
    for (int servo = 0; servo < 256; ++servo) {
        const auto row = at(servo + RobotConfig::FirstRow);
        const ServoMonitor::Scale s = ServoMonitor::scaleOf(config, servo);
        ServoMonitor::Scale& mine = scales_[at(servo)];
        // All 256 servos are compared, including those of units not shown, so their captions and
        // scales are ready if the unit count grows.
        if (captions_[at(servo)] != config.captions[row] || mine.lower != s.lower ||
            mine.upper != s.upper || mine.home != s.home) {
            captions_[at(servo)] = config.captions[row];
            mine = s;
            changed = true;
        }
    }
    // An unchanged configuration costs no layout or repaint.
    if (!changed)
        return;
    units_ = units;
    relayout();
}

void ServoGauges::setPositions(const std::array<int, 256>& positions)
{
    for (int servo = 0; servo < 256; ++servo) {
        if (positions_[at(servo)] == positions[at(servo)])
            continue;
        // Stored even when the servo has no gauge, so the value is there once its unit appears.
        positions_[at(servo)] = positions[at(servo)];
        if (at(servo) < gauges_.size())
            update(dirtyRect(gauges_[at(servo)]));
    }
}

QRect ServoGauges::gaugeRect(int servo) const
{
    return servo >= 0 && at(servo) < gauges_.size() ? gauges_[at(servo)].whole : QRect();
}

int ServoGauges::needleX(int servo, int position) const
{
    return servo >= 0 && at(servo) < gauges_.size() ? xOf(gauges_[at(servo)], position) : -1;
}

// Units count from 1 here, while gaugeRect and needleX take servo numbers from 0. A unit outside
// the layout gives an empty rectangle.
QRect ServoGauges::headingRect(int unit) const
{
    return unit >= 1 && static_cast<std::size_t>(unit) <= headings_.size()
               ? headings_[static_cast<std::size_t>(unit - 1)]
               : QRect();
}

// Every size derives from the font. With a line spacing of 16, pad is 4, gap 16, row 24, track 9
// and heading 24.
ServoGauges::Metrics ServoGauges::metrics() const
{
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics bold(boldOf(font()));
    const int ls = fm.lineSpacing();
    Metrics m{};
    m.pad = std::max(2, ls / 4);
    m.gap = ls;
    m.row = ls + ls / 2;
    m.track = std::max(6, ls * 3 / 5);
    // As wide as the longest caption needs, within about twelve letters;
    // longer captions wrap.
    int widest = fm.horizontalAdvance(QStringLiteral("888"));
    // Taken over all shown units, so every block gets the same caption width and the tracks line
    // up.
    for (int servo = 0; servo < 8 * units_; ++servo)
        widest = std::max(widest, fm.horizontalAdvance(captions_[at(servo)]));
    // (Text is laid out with fractional advances: a little slack keeps a
    // caption that fits on one line.)
    m.captionWidth = std::min(widest + m.pad, fm.horizontalAdvance(QLatin1Char('M')) * 12);
    // Measured in bold because the numbers are painted in bold.
    m.numberWidth = bold.horizontalAdvance(QStringLiteral("255")) + m.pad;
    m.minBlock = m.captionWidth + m.pad + fm.averageCharWidth() * 24 + m.pad + m.numberWidth;
    m.heading = ls + m.pad * 2;
    return m;
}

// Places the units left to right in rows of equal blocks and returns the total height. Either
// output may be null, and with both null it only measures and changes nothing.
int ServoGauges::layOut(int width, std::vector<Gauge>* gauges, std::vector<QRect>* headings) const
{
    const Metrics m = metrics();
    const QFontMetrics fm = fontMetrics();
    // Never narrower than one minimal block; a smaller widget cuts the blocks off instead of
    // squeezing them.
    const int inner = std::max(width - 2 * m.pad, m.minBlock);
    // n blocks need n - 1 gaps, so one gap is added to the width before dividing. With blocks of
    // 300 and gaps of 16, a width of 616 gives 632 / 316 = 2 columns, and 615 gives one.
    const int columns = std::clamp((inner + m.gap) / (m.minBlock + m.gap), 1, std::max(units_, 1));
    const int block = std::min((inner - (columns - 1) * m.gap) / columns,
                               m.minBlock + fm.averageCharWidth() * 30);
    // Starting from fresh entries leaves no rectangles behind from a larger unit count.
    if (gauges)
        gauges->assign(static_cast<std::size_t>(8 * units_), Gauge{});
    if (headings)
        headings->assign(static_cast<std::size_t>(units_), QRect());
    int top = m.pad;
    for (int first = 0; first < units_; first += columns) {
        int bottom = top;
        for (int unit = first; unit < std::min(first + columns, units_); ++unit) {
            const int left = m.pad + (unit - first) * (block + m.gap);
            if (headings)
                (*headings)[static_cast<std::size_t>(unit)] = QRect(left, top, block, m.heading);
            int y = top + m.heading;
            for (int i = 0; i < 8; ++i) {
                const int servo = 8 * unit + i;
                // The height of 100000 is just room to wrap in; the rectangle returned tells how
                // tall the caption really is.
                const QRect text = fm.boundingRect(QRect(0, 0, m.captionWidth, 100000), WrapFlags,
                                                   captions_[at(servo)]);
                const int h = std::max(m.row, text.height() + m.pad);
                if (gauges) {
                    Gauge& g = (*gauges)[at(servo)];
                    g.whole = QRect(left, y, block, h);
                    g.caption = QRect(left, y, m.captionWidth, h);
                    const int trackLeft = left + m.captionWidth + m.pad;
                    const int trackRight = left + block - m.numberWidth - m.pad;
                    // The track sits in the row's upper part; the home mark
                    // hangs below it.
                    const int trackTop = y + (h - m.track) / 2 - m.track / 4;
                    g.track =
                        QRect(trackLeft, trackTop, std::max(trackRight - trackLeft, 20), m.track);
                    g.number = QRect(left + block - m.numberWidth, y, m.numberWidth, h);
                }
                y += h;
            }
            // Wrapped captions make units differ in height, so the next row starts below the
            // tallest one.
            bottom = std::max(bottom, y);
        }
        top = bottom + m.pad * 2;
    }
    return top;
}

// updateGeometry makes the parent layout ask for the size again. The signal comes last, so its
// receivers already find the new rectangles.
void ServoGauges::relayout()
{
    layOut(width(), &gauges_, &headings_);
    updateGeometry();
    update();
    Q_EMIT relaidOut();
}

int ServoGauges::heightForWidth(int width) const
{
    return layOut(width, nullptr, nullptr);
}

QSize ServoGauges::sizeHint() const
{
    const Metrics m = metrics();
    // Prefers two units side by side when there is more than one.
    const int w = 2 * m.pad + m.minBlock + (units_ > 1 ? m.gap + m.minBlock : 0);
    return {w, heightForWidth(w)};
}

QSize ServoGauges::minimumSizeHint() const
{
    const Metrics m = metrics();
    return {2 * m.pad + m.minBlock, m.heading + 2 * m.row};
}

void ServoGauges::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the rectangles are redone. relayout would also ask the parent layout for a new size
    // while it is handing one out.
    layOut(width(), &gauges_, &headings_);
}

void ServoGauges::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A font changes the metrics; a palette needs only the repaint that relayout includes.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)
        relayout();
}

// Maps 0 to 254 onto the track, one pixel inside each edge. For a track starting at 100 and 257
// wide, 0 lands on 101 and 254 on 355, with the right edge at 356. 255 is drawn like 254, and -1
// would be drawn like 0, so paintGauge tests for a missing position first.
int ServoGauges::xOf(const Gauge& g, int position) const
{
    const int p = std::clamp(position, 0, Top);
    return g.track.left() + 1 + p * (g.track.width() - 3) / Top;
}

void ServoGauges::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRegion& region = e->region();
    p.fillRect(e->rect(), palette().window());
    const QFont bold = boldOf(font());
    for (std::size_t unit = 0; unit < headings_.size(); ++unit) {
        const QRect& h = headings_[unit];
        // Headings and gauges outside the exposed region are skipped, which keeps a single moving
        // servo cheap to repaint.
        if (!region.intersects(h))
            continue;
        p.setFont(bold);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(h.adjusted(0, 0, 0, -2), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Unit %1").arg(unit + 1));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(h.left(), h.bottom() - 1, h.right(), h.bottom() - 1);
    }
    p.setFont(font());
    for (std::size_t servo = 0; servo < gauges_.size(); ++servo) {
        if (region.intersects(gauges_[servo].whole))
            paintGauge(p, gauges_[servo], static_cast<int>(servo), region);
    }
}

void ServoGauges::paintGauge(QPainter& p, const Gauge& g, int servo, const QRegion& region) const
{
    const QPalette& pal = palette();
    const ServoMonitor::Scale& s = scales_[at(servo)];
    const int position = positions_[at(servo)];
    if (region.intersects(g.caption)) {
        p.setPen(pal.color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(g.caption, WrapFlags | Qt::AlignLeft | Qt::AlignVCenter, captions_[at(servo)]);
    }

    const QRect t = g.track;
    p.fillRect(t, pal.base());
    // Outside the limits: hatched.
    QColor hatch = pal.color(QPalette::Text);
    hatch.setAlpha(110);
    const QBrush outside(hatch, Qt::BDiagPattern);
    // The hatching stops one pixel short of the limit, so the limit itself still counts as inside.
    // A lower limit of 0 leaves nothing to hatch.
    if (s.lower > 0)
        p.fillRect(QRect(QPoint(t.left(), t.top()), QPoint(xOf(g, s.lower) - 1, t.bottom())),
                   outside);
    if (s.upper < Top)
        p.fillRect(QRect(QPoint(xOf(g, s.upper) + 1, t.top()), QPoint(t.right(), t.bottom())),
                   outside);
    if (position >= 0) {
        QColor fill = pal.color(QPalette::Highlight);
        // Translucent, so hatching beneath the bar stays visible when the position is outside the
        // limits.
        fill.setAlpha(90);
        const int x = xOf(g, position);
        p.fillRect(QRect(QPoint(t.left() + 1, t.top() + 1), QPoint(x, t.bottom() - 1)), fill);
        // The needle is three pixels wide and reaches two pixels beyond the track above and below,
        // so a repaint has to cover more than the track.
        p.fillRect(QRect(x - 1, t.top() - 2, 3, t.height() + 4), pal.color(QPalette::Highlight));
    }
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so both are
    // reduced to keep it on the track.
    p.drawRect(t.adjusted(0, 0, -1, -1));

    // The home position: a triangle under the track pointing at it.
    const int hx = xOf(g, s.home);
    const int size = std::max(3, t.height() / 2);
    QPainterPath home;
    home.moveTo(hx, t.bottom() + 1);
    home.lineTo(hx - size, t.bottom() + 1 + size);
    home.lineTo(hx + size, t.bottom() + 1 + size);
    home.closeSubpath();
    // Smoothing is for the slanted sides only and is switched off again, so the straight lines of
    // the next gauge stay sharp.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(home, homeColour(pal));
    p.setRenderHint(QPainter::Antialiasing, false);

    if (region.intersects(g.number)) {
        p.setFont(boldOf(font()));
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(g.number, Qt::AlignRight | Qt::AlignVCenter,
                   position >= 0 ? QString::number(position) : QStringLiteral("-"));
        p.setFont(font());
    }
}

// Tool tips are answered here because the text depends on the gauge under the pointer; other
// events go to QWidget.
bool ServoGauges::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    for (std::size_t servo = 0; servo < gauges_.size(); ++servo) {
        if (!gauges_[servo].whole.contains(help->pos()))
            continue;
        const ServoMonitor::Scale& s = scales_[servo];
        const int position = positions_[servo];
        const int n = static_cast<int>(servo);
        // Servo 19 reads as unit 3, output 3, because 19 / 8 + 1 is 3 and 19 % 8 is 3.
        QString text =
            captions_[servo] + u'\n' +
            QStringLiteral("Unit %1, output %2 (servo number %3)")
                .arg(n / 8 + 1)
                .arg(n % 8)
                .arg(n) +
            u'\n' +
            (position >= 0 ? QStringLiteral("Position %1").arg(position)
                           : QStringLiteral("No position received yet")) +
            QStringLiteral("; limits %1 to %2, home %3").arg(s.lower).arg(s.upper).arg(s.home);
        // Shown as it is, never as markup.
        QString shown = text.toHtmlEscaped();
        // Line breaks are put in after escaping; the other way round, the tags would be shown as
        // text.
        shown.replace(u'\n', QStringLiteral("<br>"));
        // Passing the gauge's rectangle makes the tip disappear when the pointer leaves that
        // gauge.
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("<p style='white-space:pre'>") + shown +
                               QStringLiteral("</p>"),
                           this, gauges_[servo].whole);
        return true;
    }
    // Between gauges an old tip is taken down. The event is marked as ignored, yet true is
    // returned because it has been dealt with here.
    QToolTip::hideText();
    e->ignore();
    return true;
}

} // namespace kavrel
