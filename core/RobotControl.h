#pragma once

namespace kavrel {

// The controller link as the document, editing and engine code see it. The
// link layer implements it over the serial port; without one (the
// command-line tools that send nothing) Session falls back to a link that is
// always Off Line and only stores the line settings in the configuration.
class RobotControl
{
public:
    virtual ~RobotControl() = default;

    // the line mode: true while On Line.
    virtual bool isOnLine() const = 0;
    // Selecting the option buttons of the Mode frame runs the switches: On Line
    // checks the table and takes the robot from home to step 1, or falls back
    // to Off Line; Off Line homes the robot (with the port open).
    virtual void selectOnLine() = 0;
    virtual void selectOffLine() = 0;

    // setBaudRate (2400 or 9600) and setCommPort: the line state, status texts,
    // the configuration fields and the port itself.
    virtual void setBaudRate(int baud) = 0;
    virtual void setCommPort(int port) = 0;

    // Refresh Robot: sends the current pose (On Line) or the homes (Off Line).
    virtual void refreshRobot() = 0;
    // sendServo: one three-byte command, not waiting for it to leave.
    virtual void sendServo(int servo, int position) = 0;
    // Walks the robot column by column to `target` (On Line only).
    virtual void walkTo(int target) = 0;
    // The timed move between the poses of two columns.
    virtual void moveBetweenSteps(int startCol, int finalCol) = 0;
};

} // namespace kavrel
