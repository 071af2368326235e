#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

// How the program's port numbers (Comm1..Comm4 in the menu, any number in a
// configuration file) reach the machine's serial devices.
//
// The rule, chosen so that a USB adapter works from the default port 2
// without any set-up:
// - 0 is the simulated SSC line (no device);
// - 1 is the first built-in port, /dev/ttyS0;
// - 2, 3, 4, ... are the USB adapters, ttyUSB* then ttyACM*, each group by its
//   number (ttyUSB2 before ttyUSB10), followed by the other ports the system
//   reports (ttyS1, ttyS2, ..., then the remaining kinds, each by number);
// - a negative number, or one past the end of that list, has no device, and
//   opening it fails.
// Numbers beyond 4 (only a configuration file can hold them) simply continue
// the list. Adapters keep their place as long as the set of plugged-in
// adapters stays the same; the menu shows which device each item stands for.
class PortMap
{
public:
    static constexpr int SimulatedPort = 0;

    // The device list by port number for the given device names (as found in
    // /dev, e.g. "ttyUSB0"): element i is port i + 1, as a full path, or an
    // empty string where a port has no device (only port 1 can be such a gap).
    static QStringList arrange(const QStringList& deviceNames);
    // The device of a port number for the given names; empty when none.
    static QString devicePath(int portNumber, const QStringList& deviceNames);

    // The serial devices of this machine now (names without /dev/).
    static QStringList systemDevices();
    // The device of a port number on this machine now; empty when none.
    static QString devicePath(int portNumber);
    // What a menu item shows next to a port: the device path, "no device", or
    // "simulated SSC line" for port 0.
    static QString describe(int portNumber);
    static QString describe(int portNumber, const QStringList& deviceNames);
};

} // namespace kavrel
