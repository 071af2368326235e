/*
 * Checks that one port object passes its calls on to either a simulated line or a device port,
 * chosen by the number given to open(). Port 0 leads to the simulation, the other numbers tried
 * lead to the device. Each test builds both targets, works through the selector alone and then
 * looks at the targets to see which of them was reached. A fake clock drives the simulated line,
 * so bytes leave it without real waiting.
 */
#include "serial/PortSelector.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeClock.h"

#include <QTest>

using kavrel::LineSettings;
using kavrel::PortSelector;
using kavrel::SerialPort;
using kavrel::SimulatedSscLine;
using kavrel::test::FakeClock;

namespace {

// A device port that records what it is asked and opens only port numbers it
// is told exist.
class RecordingPort : public SerialPort
{
public:
    // open() succeeds for these numbers only; 3 serves as the port that fails.
    QList<int> existing{1, 2};
    QList<int> opened;
    // Filled by open() and by setLineSettings(), so it shows the order of both.
    QList<int> bauds;
    int closes = 0;
    QByteArray written;
    bool isOpen_ = false;

    bool open(int n, const LineSettings& s) override
    {
        opened.append(n);
        bauds.append(s.baud);
        isOpen_ = existing.contains(n);
        return isOpen_;
    }
    void close() override
    {
        ++closes;
        isOpen_ = false;
    }
    bool isOpen() const override { return isOpen_; }
    void setLineSettings(const LineSettings& s) override { bauds.append(s.baud); }
    bool write(QByteArrayView b) override
    {
        // Recorded even while closed: an empty record after a failed open proves that the selector
        // did not pass the write on.
        written += b.toByteArray();
        return isOpen_;
    }
    // A fixed odd value, so a 7 from the selector can only have come from here, and a 0 shows that
    // the device was not asked.
    std::int64_t pendingOutput() override { return 7; }
    QString errorString() const override { return QStringLiteral("device says no"); }
};

} // namespace

class tst_PortSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portZeroIsTheSimulatedLine();
    void otherNumbersGoToTheDevice();
    void failedOpenLeavesNothingOpen();
    void switchingClosesThePortInUse();
};

void tst_PortSelector::portZeroIsTheSimulatedLine()
{
    FakeClock clock;
    SimulatedSscLine sim(clock);
    RecordingPort device;
    PortSelector port(sim, device);

    QVERIFY(port.open(0, LineSettings{2400}));
    QVERIFY(port.isOpen());
    QVERIFY(sim.isOpen());
    QVERIFY(device.opened.isEmpty());
    QCOMPARE(port.openPort(), 0);
    QVERIFY(port.write(QByteArrayLiteral("\xff\x02\x50")));
    // The three bytes of the command still wait, since the fake clock has not moved on.
    QCOMPARE(port.pendingOutput(), 3);
    port.setLineSettings(LineSettings{9600});
    QCOMPARE(sim.lineSettings().baud, 9600);
    // A change of settings reaches only the port in use.
    QVERIFY(device.bauds.isEmpty());
    // At 9600 baud three bytes need about 3 ms, so one second lets the whole command out and servo
    // 2 takes position 0x50.
    clock.advance(1.0);
    QCOMPARE(sim.position(2), 0x50);
    QCOMPARE(port.pendingOutput(), 0);
}

void tst_PortSelector::otherNumbersGoToTheDevice()
{
    FakeClock clock;
    SimulatedSscLine sim(clock);
    RecordingPort device;
    PortSelector port(sim, device);

    QVERIFY(port.open(2, LineSettings{9600}));
    QCOMPARE(device.opened, QList<int>{2});
    QCOMPARE(device.bauds, QList<int>{9600});
    QVERIFY(!sim.isOpen());
    QVERIFY(port.write(QByteArrayLiteral("abc")));
    QCOMPARE(device.written, QByteArrayLiteral("abc"));
    QCOMPARE(port.pendingOutput(), 7);
    QCOMPARE(port.errorString(), QStringLiteral("device says no"));
    port.setLineSettings(LineSettings{2400});
    QCOMPARE(device.bauds, (QList<int>{9600, 2400}));
    QCOMPARE(sim.writtenBytes(), QByteArray());
}

void tst_PortSelector::failedOpenLeavesNothingOpen()
{
    FakeClock clock;
    SimulatedSscLine sim(clock);
    RecordingPort device;
    PortSelector port(sim, device);

    QVERIFY(!port.open(3, LineSettings{9600}));
    QVERIFY(!port.isOpen());
    // -1 stands for no open port, because 0 is a valid number.
    QCOMPARE(port.openPort(), -1);
    QCOMPARE(port.errorString(), QStringLiteral("device says no"));
    QVERIFY(!port.write(QByteArrayLiteral("abc")));
    QVERIFY(device.written.isEmpty());
    QCOMPARE(port.pendingOutput(), 0);

    // The simulated line can fail as well; the error text must then come from it and no longer
    // from the device tried before.
    sim.setOpenRefused(true);
    QVERIFY(!port.open(0, LineSettings{9600}));
    QVERIFY(!port.isOpen());
    QCOMPARE(port.errorString(), sim.errorString());
}

void tst_PortSelector::switchingClosesThePortInUse()
{
    FakeClock clock;
    SimulatedSscLine sim(clock);
    RecordingPort device;
    PortSelector port(sim, device);

    QVERIFY(port.open(0, LineSettings{9600}));
    QVERIFY(port.open(1, LineSettings{9600}));
    QVERIFY(!sim.isOpen());
    QVERIFY(device.isOpen());
    // The same number again: closed and opened again.
    QVERIFY(port.open(1, LineSettings{9600}));
    QCOMPARE(device.closes, 1);
    QCOMPARE(device.opened, (QList<int>{1, 1}));
    QVERIFY(port.open(0, LineSettings{9600}));
    // The count runs on from above: one close for opening port 1 again, one for leaving it.
    QCOMPARE(device.closes, 2);
    port.close();
    QVERIFY(!port.isOpen());
    QVERIFY(!sim.isOpen());
}

QTEST_GUILESS_MAIN(tst_PortSelector)
#include "tst_portselector.moc"
