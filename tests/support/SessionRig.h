#pragma once

#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/FakeRobotControl.h"
#include "support/StateSpy.h"
#include "support/StepFixtures.h"

namespace kavrel::test {

// A session on a FakeFrontend whose link is a FakeRobotControl, for the tests of
// the code below the link. The link outlives the session that points to it.
struct SessionRig
{
    FakeFrontend fe;
    FakeRobotControl robot;
    Session s{fe.frontend()};
    // What the session publishes for the window.
    StateSpy spy{s.state};

    SessionRig() { s.setRobot(&robot); }
};

// A SessionRig holding the recognisable steps of fillSteps.
struct StepsRig : SessionRig
{
    explicit StepsRig(int steps, int units = 1) { fillSteps(s, steps, units); }
};

} // namespace kavrel::test
