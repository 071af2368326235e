#pragma once

namespace kavrel {

// The Mode frame's two option buttons as the document operations see them:
// selecting Off Line homes the robot, selecting On Line checks the table and
// takes the robot to step 1 (or falls back to Off Line). The serial link
// implements it; without a link the program is always Off Line.
class LinkSwitch
{
public:
    virtual ~LinkSwitch() = default;
    virtual bool isOnLine() const = 0;
    virtual void selectOnLine() = 0;
    virtual void selectOffLine() = 0;
};

} // namespace kavrel
