/*
 * Checks how the names of the serial devices found turn into the port numbers a user picks. One
 * table feeds a test that compares the whole arranged list and then asks for each number singly,
 * so that the list, the path and the description must agree. A second test covers numbers that
 * never belong to a device. All device lists are written out here, so the results do not depend on
 * the machine.
 */
#include "serial/PortMap.h"

#include <QTest>

using kavrel::PortMap;

class tst_PortMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbersReachDevices_data();
    void numbersReachDevices();
    void numbersWithoutDevice();
};

void tst_PortMap::numbersReachDevices_data()
{
    QTest::addColumn<QStringList>("devices");
    // Element i is the device of port i + 1 ("" for none); the next number
    // after the list has no device.
    QTest::addColumn<QStringList>("ports");

    QTest::newRow("no serial device at all") << QStringList{} << QStringList{QString()};
    QTest::newRow("built-in port only")
        << QStringList{u"ttyS0"_qs} << QStringList{u"/dev/ttyS0"_qs};
    QTest::newRow("one USB adapter is the default port 2")
        << QStringList{u"ttyUSB0"_qs} << QStringList{QString(), u"/dev/ttyUSB0"_qs};
    QTest::newRow("built-in port and a USB adapter")
        << QStringList{u"ttyUSB0"_qs, u"ttyS0"_qs}
        << QStringList{u"/dev/ttyS0"_qs, u"/dev/ttyUSB0"_qs};
    // Sorted as numbers, not as text: ttyUSB2 comes before ttyUSB10.
    QTest::newRow("ttyUSB before ttyACM, each by number")
        << QStringList{u"ttyACM0"_qs, u"ttyUSB10"_qs, u"ttyS0"_qs, u"ttyUSB2"_qs}
        << QStringList{u"/dev/ttyS0"_qs, u"/dev/ttyUSB2"_qs, u"/dev/ttyUSB10"_qs,
                       u"/dev/ttyACM0"_qs};
    // Port 1 is ttyS0, 2 and 3 are the adapters, 4 to 6 are ttyS1, ttyS2 and ttyS10, and 7 is
    // ttyAMA0.
    QTest::newRow("other ports continue after the adapters")
        << QStringList{u"ttyS10"_qs,  u"ttyS1"_qs, u"ttyAMA0"_qs, u"ttyS0"_qs,
                       u"ttyUSB0"_qs, u"ttyS2"_qs, u"ttyACM1"_qs}
        << QStringList{u"/dev/ttyS0"_qs, u"/dev/ttyUSB0"_qs, u"/dev/ttyACM1"_qs, u"/dev/ttyS1"_qs,
                       u"/dev/ttyS2"_qs, u"/dev/ttyS10"_qs,  u"/dev/ttyAMA0"_qs};
    // ttyUSB1 is given in both forms but takes one place. Without ttyS0, port 1 stays empty and
    // the adapters start at 2.
    QTest::newRow("full paths and repeats")
        << QStringList{u"/dev/ttyUSB1"_qs, u"ttyUSB1"_qs, u"/dev/ttyUSB0"_qs}
        << QStringList{QString(), u"/dev/ttyUSB0"_qs, u"/dev/ttyUSB1"_qs};
}

void tst_PortMap::numbersReachDevices()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, ports);

    QCOMPARE(PortMap::arrange(devices), ports);
    for (int n = 1; n <= ports.size(); ++n) {
        QCOMPARE(PortMap::devicePath(n, devices), ports[n - 1]);
        QCOMPARE(PortMap::describe(n, devices),
                 ports[n - 1].isEmpty() ? u"no device"_qs : ports[n - 1]);
    }
    // An empty device list still arranges to one empty entry, so there the first number past the
    // end is 2.
    const int beyond = static_cast<int>(ports.size()) + 1;
    QCOMPARE(PortMap::devicePath(beyond, devices), QString());
    QCOMPARE(PortMap::describe(beyond, devices), u"no device"_qs);
}

void tst_PortMap::numbersWithoutDevice()
{
    const QStringList devices{u"ttyS0"_qs, u"ttyUSB0"_qs};
    QCOMPARE(PortMap::devicePath(PortMap::SimulatedPort, devices), QString());
    QCOMPARE(PortMap::describe(PortMap::SimulatedPort, devices), u"simulated SSC line"_qs);
    QCOMPARE(PortMap::describe(PortMap::SimulatedPort), u"simulated SSC line"_qs);
    QCOMPARE(PortMap::devicePath(-1, devices), QString());
    // The ends of the signed 16-bit range must give an empty path too, not an index outside the
    // list.
    QCOMPARE(PortMap::devicePath(32767, devices), QString());
    QCOMPARE(PortMap::devicePath(-32768, devices), QString());
}

QTEST_GUILESS_MAIN(tst_PortMap)
#include "tst_portmap.moc"
