#include "core/Session.h"

namespace kavrel {

Session::Session(Frontend frontend) : ui(frontend), robot(&noRobot_)
{
    undoReset = [this] {
        undo = UndoSnapshot{};
        undo.caption = QStringLiteral("Can't &Undo");
    };
}

} // namespace kavrel
