#pragma once

namespace kavrel {

// Called from the busy loops of moves and playback. User input is never handled
// there; a window uses it to keep painting so that it does not look hung.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void keepPainting() = 0;
};

} // namespace kavrel
