#include "core/Session.h"

namespace kavrel {

Session::Session(Frontend frontend) : ui(frontend), link(&noLink_) {}

} // namespace kavrel
