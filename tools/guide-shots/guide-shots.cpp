// Takes the guide's pictures from the real program: the main window on the
// simulated line, its status bar, the Limits dialog and one plot per
// interpolation code drawn from the command stream of a small sequence.
// Not installed; run it by hand when the window changes:
//   QT_QPA_PLATFORM=offscreen kavrel-guide-shots docs/guide/images
//   QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 kavrel-guide-shots docs/guide/images @2x
#include "core/StreamGenerator.h"
#include "ui/Artwork.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>

using namespace kavrel;

namespace {

// One servo's position at every Tick of the stream of `columns` steps.
std::vector<int> track(const QString& in, const QString& dt, const QString& servo0, int columns)
{
    // The sequence is laid out as eleven CR-separated rows: codes, times, an empty row, servo 0,
    // then seven servos held at 127. The strings passed in must hold as many TAB-separated cells
    // as columns says.
    QStringList lines{in, dt, QStringList(columns, QString()).join(u'\t'), servo0};
    for (int i = 1; i < 8; ++i)
        lines << QStringList(columns, QStringLiteral("127")).join(u'\t');
    const auto stream = buildMotionStream(lines.join(u'\r'), columns, 1, 9600);
    std::vector<int> out;
    // Without a stream the result is an empty vector.
    if (!stream)
        return out;
    // -1 marks ticks before servo 0 has been given a position; plot() skips them.
    int pos = -1;
    // The stream is read in groups of three bytes, with the servo number second and the position
    // third. The bound i + 2 ignores an incomplete group at the end.
    for (qsizetype i = 0; i + 2 < stream->size(); i += 3) {
        // The casts matter for bytes above 127: where char is signed, 200 would read as -56 and
        // plot() would drop it.
        if (static_cast<unsigned char>(stream->at(i + 1)) == 0)
            pos = static_cast<unsigned char>(stream->at(i + 2));
        // A group for another servo repeats the last position, so the index in out stays a measure
        // of time.
        out.push_back(pos);
    }
    return out;
}

QImage plot(const std::vector<int>& ticks, const QString& title, qreal scale)
{
    const QSize size(480, 220);
    // The bitmap has size * scale device pixels, but with the ratio set the painter works in 480
    // by 220 logical units. A scale of 2 gives 960 by 440 pixels with the same layout.
    QImage img(size * scale, QImage::Format_ARGB32);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(48, 28, size.width() - 64, size.height() - 60);
    p.setPen(QColor(0xc0, 0xc0, 0xc0));
    for (int v = 0; v <= 250; v += 50) {
        const qreal y = area.bottom() - area.height() * v / 255.0;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - 8, 42, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        p.setPen(QColor(0xc0, 0xc0, 0xc0));
    }
    // One entry lasts 30 / 9600 s = 3.125 ms, so 320 entries make a second. The 9600 must match
    // the rate track() passes to buildMotionStream.
    const double tick = 30.0 / 9600.0;
    const double total = ticks.size() * tick;
    p.setPen(Qt::black);
    // The tolerance keeps the last label when rounding leaves total just below a multiple of 0.5;
    // a total of 1 s gets 0.0, 0.5 and 1.0.
    for (double t = 0; t <= total + 1e-9; t += 0.5) {
        const qreal x = area.left() + area.width() * t / total;
        p.drawText(QRectF(x - 30, area.bottom() + 4, 60, 16), Qt::AlignCenter,
                   QString::number(t, 'f', 1) + QStringLiteral(" s"));
    }
    p.drawText(QRectF(area.left(), 4, area.width(), 20), Qt::AlignLeft, title);
    p.drawRect(area);
    QPolygonF line;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i] >= 0)
            line << QPointF(area.left() + area.width() * (i + 1) / ticks.size(),
                            area.bottom() - area.height() * ticks[i] / 255.0);
    p.setPen(QPen(QColor(0x20, 0x60, 0xc0), 2));
    p.drawPolyline(line);
    return img;
}

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavrel"));
    QApplication::setApplicationName(QStringLiteral("kavrel"));
    // Checked after QApplication is built, because its constructor removes Qt's own options from
    // argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavrel-guide-shots FOLDER [SUFFIX]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto name = [&](const char* base) {
        return out.filePath(QString::fromLatin1(base) + suffix + QStringLiteral(".png"));
    };
    const qreal scale = app.devicePixelRatio();
    // The &= below evaluates its right side even after a failure, so one unwritable picture does
    // not stop the others; it only turns the exit code to 1.
    bool ok = true;

    ok &= save(plot(track(QStringLiteral("2\t1"), QStringLiteral("0\t100"), QStringLiteral("50\t200"), 2),
                    QStringLiteral("In 1: speed constant, 50 to 200 in 1 s"), scale),
               name("interpolation-1"));
    ok &= save(plot(track(QStringLiteral("2\t2"), QStringLiteral("0\t100"), QStringLiteral("50\t200"), 2),
                    QStringLiteral("In 2: two-point acceleration, 50 to 200 in 1 s"), scale),
               name("interpolation-2"));
    ok &= save(plot(track(QStringLiteral("2\t3\t0"), QStringLiteral("0\t100\t100"),
                          QStringLiteral("50\t200\t100"), 3),
                    QStringLiteral("In 3 then 0: through 200 to 100 in 2 s"), scale),
               name("interpolation-3"));

    // Declared before the window, so the folder is deleted after the window is destroyed.
    QTemporaryDir folder;
    MainWindow::Options o;
    o.simulatedLine = true;
    o.programFolder = folder.path();
    // Replaces a blocking exec(): the dialog is shown, given a round of events to lay itself out,
    // grabbed and rejected, so the run needs nobody to close it.
    o.runDialog = [&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        ok &= save(d.grab().toImage(), name("limits-dialog"));
        d.reject();
        return int(QDialog::Rejected);
    };
    MainWindow w(o);
    w.startUp();
    QApplication::processEvents();
    ok &= save(w.grab().toImage(), name("main-window"));
    ok &= save(w.statusBar()->grab().toImage(), name("status-simulated"));
    // The dialog's picture is taken inside the runDialog hook above, not here.
    w.action(Control::LimitsDialog)->trigger();

    HelpWindow help;
    help.showContents();
    help.show();
    QApplication::processEvents();
    ok &= save(help.grab().toImage(), name("help-window"));
    return ok ? 0 : 1;
}
