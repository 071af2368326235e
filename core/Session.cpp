/*
 * Points robot at the session's own off-line link until setRobot replaces it.
 */
#include "core/Session.h"

namespace kavrel {

Session::Session(Frontend frontend) : ui(frontend), robot(&noRobot_) {}

} // namespace kavrel
