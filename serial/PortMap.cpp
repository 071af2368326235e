#include "serial/PortMap.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>
#include <tuple>

namespace kavrel {

namespace {

// Sort key of a device name: its group in the rule, then its kind (the name
// without the trailing number), then the number read as a number.
struct DeviceKey
{
    int group; // 0: ttyS0, 1: ttyUSB, 2: ttyACM, 3: other ttyS, 4: anything else
    QString kind;
    qint64 number;
    QString name;

    bool operator<(const DeviceKey& o) const
    {
        return std::tie(group, kind, number, name) < std::tie(o.group, o.kind, o.number, o.name);
    }
};

DeviceKey keyOf(const QString& name)
{
    static const QRegularExpression split(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch m = split.match(name);
    const QString kind = m.hasMatch() ? m.captured(1) : name;
    const qint64 number = m.hasMatch() ? m.captured(2).toLongLong() : -1;
    int group = 4;
    if (kind == u"ttyS")
        group = number == 0 ? 0 : 3;
    else if (kind == u"ttyUSB")
        group = 1;
    else if (kind == u"ttyACM")
        group = 2;
    return {group, kind, number, name};
}

QString withDevFolder(const QString& name)
{
    return name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name;
}

} // namespace

QStringList PortMap::arrange(const QStringList& deviceNames)
{
    std::vector<DeviceKey> keys;
    keys.reserve(static_cast<std::size_t>(deviceNames.size()));
    for (const QString& n : deviceNames) {
        const QString name = n.startsWith(u"/dev/") ? n.mid(5) : n;
        if (!name.isEmpty())
            keys.push_back(keyOf(name));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const DeviceKey& a, const DeviceKey& b) { return a.name == b.name; }),
               keys.end());

    QStringList result;
    // Port 1 is reserved for the first built-in port, present or not.
    if (keys.empty() || keys.front().group != 0)
        result.append(QString());
    for (const DeviceKey& k : keys)
        result.append(withDevFolder(k.name));
    return result;
}

QString PortMap::devicePath(int portNumber, const QStringList& deviceNames)
{
    if (portNumber < 1)
        return {};
    const QStringList ports = arrange(deviceNames);
    return portNumber <= ports.size() ? ports.at(portNumber - 1) : QString();
}

QStringList PortMap::systemDevices()
{
    // Qt's enumeration (udev, or /sys/class/tty) already leaves out the
    // phantom ttyS* entries that have no UART behind them.
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names.append(info.portName());
    return names;
}

QString PortMap::devicePath(int portNumber)
{
    return devicePath(portNumber, systemDevices());
}

QString PortMap::describe(int portNumber)
{
    return describe(portNumber, portNumber == SimulatedPort ? QStringList() : systemDevices());
}

QString PortMap::describe(int portNumber, const QStringList& deviceNames)
{
    if (portNumber == SimulatedPort)
        return QStringLiteral("simulated SSC line");
    const QString path = devicePath(portNumber, deviceNames);
    return path.isEmpty() ? QStringLiteral("no device") : path;
}

} // namespace kavrel
