#pragma once

#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/FakeLinkControl.h"
#include "support/StepTable.h"

namespace kavrel::test {

// A session on a FakeFrontend whose link is a FakeLinkControl, for the tests of
// the code below the link. The link outlives the session that points to it.
struct SessionRig
{
    FakeFrontend fe;
    FakeLinkControl link;
    Session s{fe.frontend()};

    SessionRig() { s.setLink(&link); }
};

// A SessionRig holding the recognisable steps of fillSteps.
struct StepsRig : SessionRig
{
    explicit StepsRig(int steps, int units = 1) { fillSteps(s, steps, units); }
};

} // namespace kavrel::test
