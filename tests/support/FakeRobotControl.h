#pragma once

#include "core/RobotControl.h"

#include <QList>
#include <QPair>

namespace kavrel::test {

// A link for tests of the code that calls it: On Line or Off Line as the test
// sets it, recording every servo command and every walk to a column.
class FakeRobotControl : public RobotControl
{
public:
    bool onLine = false;
    QList<QPair<int, int>> sent;  // (servo, position) per sendServo
    QList<int> walks;             // target of each walkTo
    QList<QPair<int, int>> moves; // (start, final) of each moveBetweenSteps
    int refreshes = 0;

    bool isOnLine() const override { return onLine; }
    void selectOnLine() override { onLine = true; }
    void selectOffLine() override { onLine = false; }
    void setBaudRate(int baud) override { baudRate = baud; }
    void setCommPort(int port) override { commPort = port; }
    void refreshRobot() override { ++refreshes; }
    void sendServo(int servo, int position) override { sent << qMakePair(servo, position); }
    void walkTo(int target) override { walks << target; }
    void moveBetweenSteps(int startCol, int finalCol) override { moves << qMakePair(startCol, finalCol); }

    int baudRate = 9600;
    int commPort = 2;
};

} // namespace kavrel::test
