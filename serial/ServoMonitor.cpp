/*
 * Polls the line in use and turns what it finds into one stored reading. While a port is open,
 * sample() notes its kind and device, then copies the pose from the simulated unit or the tap.
 * That reading is overwritten in place, so the reference sample() returns changes with the next
 * call.
 */
#include "serial/ServoMonitor.h"

#include "core/RobotConfig.h"
#include "serial/SentPoseTap.h"
#include "serial/SimulatedSscLine.h"

#include <algorithm>

namespace kavrel {

ServoMonitor::ServoMonitor(SentPoseTap& port, SimulatedSscLine& simulated)
    : port_(port), simulated_(simulated)
{
    // Zero is a valid position, so -1 has to mark servos that have received nothing.
    reading_.positions.fill(-1);
}

ServoMonitor::Scale ServoMonitor::scaleOf(const RobotConfig& config, int servo)
{
    const auto row = static_cast<std::size_t>(std::clamp(servo, 0, 255) + RobotConfig::FirstRow);
    const int lower = std::clamp<int>(config.lowerLimit[row], 0, 255);
    // Each bound limits the next, keeping lower <= home <= upper: limits 200 and 50 with home 100
    // give 200, 200, 200.
    const int upper = std::clamp<int>(config.upperLimit[row], lower, 255);
    const int home = std::clamp<int>(config.finalHome[row], lower, upper);
    return Scale{lower, upper, home};
}

const ServoMonitor::Reading& ServoMonitor::sample()
{
    reading_.portOpen = port_.isOpen();
    if (reading_.portOpen) {
        reading_.source = port_.isSimulated() ? Source::SimulatedUnit : Source::SentToPort;
        reading_.device = port_.deviceName();
    }
    if (reading_.source == Source::SimulatedUnit) {
        reading_.positions = simulated_.pose();
        reading_.settled = !reading_.portOpen || simulated_.pendingOutput() == 0;
    } else {
        reading_.positions = port_.pose();
        // pose() has just refreshed the tap's pending count, which inFlight() relies on.
        reading_.settled = !reading_.portOpen || port_.inFlight() == 0;
    }
    return reading_;
}

QString ServoMonitor::sourceText(const Reading& reading)
{
    QString text = reading.source == Source::SimulatedUnit
                       ? QStringLiteral("Simulated unit: the positions it has decoded, "
                                        "each from the moment its command arrived")
                       : QStringLiteral("Sent to the port: the commands written, less the "
                                        "bytes still waiting in its output queue");
    if (!reading.portOpen)
        text += QStringLiteral(" (no port open now)");
    else if (!reading.device.isEmpty())
        text += QStringLiteral(" (") + reading.device + u')';
    return text;
}

} // namespace kavrel
