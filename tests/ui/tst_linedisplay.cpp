#include "core/Session.h"
#include "serial/QtSerialPort.h"
#include "serial/RobotController.h"
#include "support/FakeFrontend.h"
#include "support/PtyPair.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

using namespace kavrel;

// The status bar says which line the window drives whenever it is On Line.
class tst_LineDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void simulatedLineSaysNoRobotIsDriven();
    void deviceIsNamedWithItsBaudRate();
};

void tst_LineDisplay::simulatedLineSaysNoRobotIsDriven()
{
    QTemporaryDir folder;
    test::FakeFrontend fake;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.simulatedLine = true;
    o.programFolder = folder.path();
    MainWindow w(o);
    w.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.lineText(), u"simulated line, no robot"_qs);
    // The start-up message itself stays as it is.
    QCOMPARE(w.statusText(), u"Error getting Default.CFG. Using internal configuration."_qs);

    w.link().setBaudRate(2400);
    QCOMPARE(w.lineText(), u"simulated line, no robot"_qs);
    // The panel stays short; its tooltip gives the rate and says it again.
    const auto* panel = w.findChild<QLabel*>(u"panelLine"_qs);
    QVERIFY(panel);
    QVERIFY(panel->toolTip().contains(u"2400 baud"_qs));
    QVERIFY(panel->toolTip().contains(u"no robot is driven"_qs));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(w.widget(Control::OffLineOption)),
                      Qt::LeftButton);
    QCOMPARE(w.lineText(), u"Off Line"_qs);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(w.widget(Control::OnLineOption)),
                      Qt::LeftButton);
    QTRY_COMPARE(w.lineText(), u"simulated line, no robot"_qs);
}

void tst_LineDisplay::deviceIsNamedWithItsBaudRate()
{
    QTemporaryDir folder;
    test::PtyPair pty;
    QVERIFY(!pty.path.isEmpty());
    QtSerialPort device([&](int n) { return n == 2 ? pty.path : QString(); });
    test::FakeFrontend fake;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &device;
    o.programFolder = folder.path();
    MainWindow w(o);
    w.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.link().isOnLine());
    QCOMPARE(w.lineText(), pty.path + u", 9600 baud"_qs);
    // A port with no device: the program is Off Line and says so.
    w.link().setCommPort(3);
    QCOMPARE(w.lineText(), u"Off Line"_qs);
}

QTEST_MAIN(tst_LineDisplay)
#include "tst_linedisplay.moc"
