#pragma once

#include <QString>
#include <array>

namespace kavrel {

struct RobotConfig;
class SentPoseTap;
class SimulatedSscLine;

// What the servo monitor shows: the position each servo's unit holds now, read
// from the line in use whenever the window samples it (nothing is pushed, so
// the senders never wait for the monitor):
// - on the simulated line, the positions the simulated unit has decoded, each
//   from the moment its command finished arriving;
// - on a real port, the pose the units have received so far: the commands
//   written, less the bytes still pending in the port's output queue
//   (SentPoseTap).
// While no port is open it keeps showing the line last used.
class ServoMonitor
{
public:
    enum class Source
    {
        SimulatedUnit, // decoded by the simulated unit
        SentToPort     // written less pending
    };
    struct Reading
    {
        Source source = Source::SentToPort;
        bool portOpen = false;
        // The device of the open port (empty for the simulated line).
        QString device;
        // Per servo 0..255; -1 where no position arrived.
        std::array<int, 256> positions{};
        // Nothing written is still on its way: the positions stay as they are
        // until the next write.
        bool settled = true;
        bool operator==(const Reading&) const = default;
    };

    // The gauge scale of a servo: its limits and final home as positions on
    // the 0..255 scale (a configuration file may hold any number).
    struct Scale
    {
        int lower;
        int upper;
        int home;
    };
    static Scale scaleOf(const RobotConfig& config, int servo);

    // `port` is the tap every write of the link goes through; `simulated` the
    // simulated line behind port 0.
    ServoMonitor(SentPoseTap& port, SimulatedSscLine& simulated);

    // Reads the line now.
    const Reading& sample();
    // The last sample.
    const Reading& last() const { return reading_; }

    // What the positions are, for the monitor's label.
    static QString sourceText(const Reading& reading);

private:
    SentPoseTap& port_;
    SimulatedSscLine& simulated_;
    Reading reading_;
};

} // namespace kavrel
