/*
 * Opens the configuration dialogs from the main window on a simulated screen and measures them
 * there. main() describes that screen in a temporary file and names it in the environment before
 * it creates the QApplication, because the platform plugin is loaded at that point. The measuring
 * is done in the runDialog callback, which shows the dialog, stores its findings in captured
 * locals and rejects it; the checks follow once the action's trigger has returned.
 */
#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "ui/GridDialog.h"
#include "ui/MainWindow.h"
#include "ui/ValueGridView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace kavrel;

// The configuration dialogs on a screen of 1600 x 1000 pixels, run at the
// scale the environment sets (the suite runs it at 1 and at 2, where the
// screen holds 800 x 500 of the program's pixels): each dialog fits the
// screen's available area, with every control inside it, and a grid that had
// to give up rows still reaches its last row by scrolling.
class tst_DialogFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitsTheScreen_data();
    void fitsTheScreen();
};

void tst_DialogFit::fitsTheScreen_data()
{
    QTest::addColumn<int>("item");
    QTest::newRow("Limits...") << int(Control::LimitsDialog);
    QTest::newRow("Home...") << int(Control::HomeDialog);
    QTest::newRow("Speed...") << int(Control::VelocityDialog);
    QTest::newRow("Caption...") << int(Control::CaptionsDialog);
    QTest::newRow("Multiple SSCs...") << int(Control::UnitCountDialog);
}

void tst_DialogFit::fitsTheScreen()
{
    QFETCH(int, item);
    test::FakeFrontend fake;
    MemoryClipboard clipboard;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.clipboard = &clipboard;
    QRect available, frame;
    QStringList outside;
    // Starts as true because a dialog without a grid has no last row to reach.
    bool lastRowShown = true;
    // Takes the place of a modal run: the dialog is rejected as soon as it has been measured, so
    // trigger() comes back without waiting for a user.
    o.runDialog = [&](QDialog& d) {
        d.show();
        available = d.screen()->availableGeometry();
        // The frame takes in the title bar and borders, which have to fit on the screen too.
        frame = d.frameGeometry();
        for (QWidget* c : d.findChildren<QWidget*>()) {
            if (!c->isVisibleTo(&d) || c->objectName().isEmpty() || c->isWindow())
                continue;
            // A control's own position is relative to its direct parent, so it is mapped to the
            // dialog before the rectangles are compared.
            const QRect r(c->mapTo(&d, QPoint(0, 0)), c->size());
            if (!d.rect().contains(r))
                outside << c->objectName();
        }
        if (auto* g = qobject_cast<GridDialog*>(&d)) {
            ValueGridView* v = g->grid();
            const int rows = v->model()->rowCount();
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                              v->visualRect(v->model()->index(0, 0)).center());
            // The click puts the cursor in row 0, so rows - 1 presses of Down lead to the last
            // row.
            for (int i = 1; i < rows; ++i)
                QTest::keyClick(v, Qt::Key_Down);
            const QModelIndex last = v->model()->index(rows - 1, 0);
            // Being the current cell is not enough: its whole rectangle must lie inside the
            // viewport, which shows that the view scrolled along.
            lastRowShown =
                v->currentIndex() == last && v->viewport()->rect().contains(v->visualRect(last));
        }
        d.reject();
        return d.result();
    };
    MainWindow w(o);
    w.session().config.sscCount = 2;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.action(Control(item))->trigger();
    // Remains empty if the callback did not run, and then the checks below would have nothing to
    // judge.
    QVERIFY(!available.isEmpty());
    QVERIFY2(available.contains(frame), qPrintable(u"%1,%2 %3x%4 on %5x%6"_qs.arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u", "_qs) + u" outside the dialog"_qs));
    QVERIFY(lastRowShown);
}

int main(int argc, char** argv)
{
    // One screen of 1600 x 1000 pixels for the offscreen platform.
    QTemporaryDir dir;
    const QString config = dir.filePath(u"screen.json"_qs);
    QFile f(config);
    // write() gives -1 on failure. Stopping with 1 reports the run as failed instead of measuring
    // on some other screen.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600,
                    "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96}]})") < 0)
        return 1;
    // Closing flushes the text to disk, where the platform plugin reads it when the application is
    // created.
    f.close();
    // Replaces a platform already chosen in the environment, so the simulated screen is used there
    // as well.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    tst_DialogFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dialogfit.moc"
