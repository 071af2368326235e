/*
 * Stores what the window shows and signals real changes. Single values go through update, which
 * stores before it emits, so a directly connected slot already reads the new value. Setters of two
 * fields do the same by hand.
 */
#include "core/SessionState.h"

#include "core/Session.h"

namespace kavrel {

SessionState::SessionState() : windowTitle_(programTitle())
{
    // Written without a signal, as nothing can be connected during construction.
    for (int i = 0; i < DragBars; ++i)
        dragCaptions_[at(i)] = QString::number(i + 1);
}

void SessionState::setWindowTitle(const QString& title)
{
    update(windowTitle_, title);
}

void SessionState::setCanSaveData(bool can)
{
    update(canSaveData_, can);
}

void SessionState::setCanSaveConfig(bool can)
{
    update(canSaveConfig_, can);
}

void SessionState::setOperationMode(OperationMode mode)
{
    update(operationMode_, mode);
}

void SessionState::setSpeed(int level, const QString& caption)
{
    // Both fields are stored before the one signal, so a slot never sees a new level beside the
    // old caption.
    if (speedLevel_ == level && speedCaption_ == caption)
        return;
    speedLevel_ = level;
    speedCaption_ = caption;
    Q_EMIT changed();
}

void SessionState::setDragUnit(int unit, int units)
{
    // A changed count alone is enough: going from unit 1 of 1 to unit 1 of 4 is announced.
    if (dragUnit_ == unit && dragUnitCount_ == units)
        return;
    dragUnit_ = unit;
    dragUnitCount_ = units;
    Q_EMIT changed();
}

void SessionState::setDragCaptions(const std::array<QString, DragBars>& captions)
{
    update(dragCaptions_, captions);
}

void SessionState::setBarHighlight(int bar, BarHighlight h)
{
    // Bars run from 0 to 7; another index is ignored without a signal.
    if (bar >= 0 && bar < DragBars)
        update(barHighlights_[at(bar)], h);
}

void SessionState::setEditMenuMode(EditMenuMode mode)
{
    update(editMenuMode_, mode);
}

void SessionState::setInterpolationChecked(int item, bool checked)
{
    // Items count from 1, so item 3 lands in array index 2 and item 0 is ignored.
    if (item >= 1 && item <= Interpolations)
        update(interpChecked_[item_(item)], checked);
}

void SessionState::setInterpolationEnabled(int item, bool enabled)
{
    if (item >= 1 && item <= Interpolations)
        update(interpEnabled_[item_(item)], enabled);
}

} // namespace kavrel
