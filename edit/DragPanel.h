#pragma once

#include <array>
#include <cstdint>

namespace kavrel {

class Session;

// The "Move" frame: eight bars, one per servo of the unit chosen with the unit
// slider, that change a servo's position by mouse drags or the keyboard. A
// change goes into the servo's cell of every selected step and, On Line, to the
// robot at once. Every event computes the bar's servo afresh from the slider
// (Session::dragUnit); positions live in the table, so the panel keeps only
// the drag references of the bars.
//
// Mouse positions are horizontal offsets within the bar in twips; 2100 twips
// of travel span 255 positions with the left button and 100 with the right.
class DragPanel
{
public:
    // Mouse buttons as a mask; a press names one of them.
    static constexpr int LeftButton = 1;
    static constexpr int RightButton = 2;
    static constexpr int MiddleButton = 4;

    // An On Line mouse step larger than this is dropped.
    static constexpr int MaxOnLineJump = 50;

    explicit DragPanel(Session& s);

    // Change of the unit slider: the unit shown and the captions of the labels.
    void unitChanged(int unit);

    // Focus of bar 0..7: the table's cursor row and selection rows become the
    // bar's servo row, the bar is highlighted Active and the others Plain
    // (SessionState::barHighlight), and the status line tells how to use the
    // panel.
    void barGotFocus(int bar);
    void barLostFocus(int bar);

    // A press sets the table's cursor row to the bar's servo row and, with the
    // left or right button, the bar's drag reference.
    void mouseDown(int bar, int button, int modifiers, double x);
    // While the left or the right button alone is held on the bar of the
    // cursor row, the servo follows the pointer relative to the press.
    void mouseMove(int bar, int buttons, int modifiers, double x);

    // Keys on a bar (edit/KeyCodes.h): Left/Right step the servo by
    // modifiers^2 + 1 (Shift 2, Ctrl 5, both 10), Up/Down and the digits 1 to 8
    // move the focus between bars and units, Page Up/Down change the unit,
    // Enter returns to the table on the bar's row.
    void keyDown(int bar, int key, int modifiers);

    int dragReference(int bar) const;

private:
    enum class Source
    {
        LeftKey,
        RightKey,
        Mouse
    };

    int row(int bar) const;
    bool validBar(int bar) const;
    void cutSelection();
    // Applies the change d to the bar's servo and returns the change applied
    // after limiting (0 when an On Line mouse jump was dropped).
    long long apply(int bar, long long d, Source source);

    Session& s_;
    std::array<long long, 8> dragReference_{};
};

} // namespace kavrel
