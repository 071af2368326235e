#pragma once

#include "core/MotionPosition.h"

#include <QObject>

namespace kavrel {

// Publishes where the motion under way stands (a playback, the On Line walk,
// the homing or the move from home to step 1) for the window to follow: the
// column to highlight, the text of the progress and the plot's playhead. The
// senders report on every look at the line; `changed` is announced when a
// motion begins or ends, when a live move begins or knows its length, and
// otherwise once its time has moved on by MinInterval (or has reached its
// end), so that the window is told no more often than it paints.
class MotionTracker : public QObject
{
    Q_OBJECT
public:
    // Seconds of the motion between two announcements: 50 a second, so that
    // the playhead moves at more than 30 frames a second however the looks
    // fall, and no more often than a screen shows.
    static constexpr double MinInterval = 1.0 / 50.0;

    const MotionPosition& position() const { return shown_; }

    // Where the motion stands now.
    void report(const MotionPosition& p);
    // The motion has ended (or stopped): Idle, announced at once.
    void finish();

Q_SIGNALS:
    void changed();

private:
    MotionPosition shown_;
};

} // namespace kavrel
