#include "ui/WindowEvents.h"

#include "core/Session.h"
#include "core/StepBoxes.h"
#include "edit/CellEntry.h"
#include "edit/DragPanel.h"
#include "edit/LabelInfo.h"
#include "edit/TimingControls.h"
#include "program/Program.h"
#include "serial/RobotController.h"
#include "ui/KeyCodes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

namespace kavrel {

namespace {

bool forwardsFocus(Qt::FocusReason r)
{
    // Opening a menu or another window is no change of focus for the logic.
    return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
           r != Qt::MenuBarFocusReason;
}

// Copy, paste, cut and undo, which the text boxes would otherwise take for
// themselves: in the boxes they are the Edit menu's, as the menu offers them
// in each mode (the label and info boxes' text commands, the table's Undo).
bool isEditShortcut(const QKeyEvent& k)
{
    if ((k.modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    switch (k.key()) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowEvents::WindowEvents(Program& program, const Controls& controls, QObject* parent)
    : QObject(parent), program_(program), c_(controls)
{
    // The boxes' change handling runs for what the user types; texts the
    // program sets run it through the logic that sets them.
    connect(c_.dtBox, &QLineEdit::textEdited, this,
            [this](const QString& t) { run([&] { stepboxes::dtChanged(session(), t); }); });
    connect(c_.labelBox, &QLineEdit::textEdited, this,
            [this](const QString& t) { run([&] { stepboxes::labelChanged(session(), t); }); });
    connect(c_.speedSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!showingState_)
            run([&] { timing::speedChanged(session(), v); });
    });
    // The option buttons run their switch when the user selects them; marks
    // set by the logic are not selections.
    connect(c_.onLine, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !showingState_)
            run([this] { program_.robot().selectOnLine(); });
    });
    connect(c_.offLine, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !showingState_)
            run([this] { program_.robot().selectOffLine(); });
    });
    for (QWidget* w : std::initializer_list<QWidget*>{c_.dtBox, c_.labelBox, c_.infoBox,
                                                      c_.speedSlider, c_.onLine, c_.offLine})
        w->installEventFilter(this);
}

Session& WindowEvents::session()
{
    return program_.session();
}

DragPanel& WindowEvents::panel()
{
    return program_.dragPanel();
}

void WindowEvents::run(const std::function<void()>& operation)
{
    program_.run(operation);
}

void WindowEvents::gridKeyDown(int key, int shift)
{
    run([&] { cellentry::keyPressed(session(), key, shift); });
}

void WindowEvents::gridKeyUp(int key, int shift)
{
    run([&] { cellentry::keyReleased(session(), key, shift); });
}

void WindowEvents::gridMouseDown(int, int)
{
    run([&] { cellentry::mousePressed(session()); });
}

void WindowEvents::gridGotFocus()
{
    run([&] { labelinfo::tableGotFocus(session()); });
}

void WindowEvents::gridLostFocus()
{
    run([&] { labelinfo::tableLostFocus(session()); });
}

void WindowEvents::unitChanged(int unit)
{
    run([&] { panel().unitChanged(unit); });
}

void WindowEvents::barGotFocus(int bar)
{
    run([&] { panel().barGotFocus(bar); });
}

void WindowEvents::barLostFocus(int bar)
{
    run([&] { panel().barLostFocus(bar); });
}

void WindowEvents::barMouseDown(int bar, int button, int shift, double x)
{
    run([&] { panel().mouseDown(bar, button, shift, x); });
}

void WindowEvents::barMouseMove(int bar, int buttons, int shift, double x)
{
    run([&] { panel().mouseMove(bar, buttons, shift, x); });
}

void WindowEvents::barKeyDown(int bar, int key, int shift)
{
    run([&] { panel().keyDown(bar, key, shift); });
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* e)
{
    if (program_.isShutDown())
        return false; // the window is going
    Session& s = session();
    const bool textBox = watched == c_.dtBox || watched == c_.labelBox || watched == c_.infoBox;
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Left unaccepted, the key goes to the Edit menu's shortcut instead of
        // the box's own editing.
        if (textBox && isEditShortcut(*static_cast<QKeyEvent*>(e))) {
            e->ignore();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        // An edit shortcut whose menu item cannot be chosen now (hidden or
        // disabled) does nothing, as the menu would.
        if (textBox && isEditShortcut(*k))
            return true;
        const int key = keys::virtualKey(*k);
        const int shift = keys::shiftMask(k->modifiers());
        bool consumed = false;
        run([&] {
            if (watched == c_.dtBox)
                consumed = timing::dtKeyDown(s, key, shift);
            else if (watched == c_.labelBox)
                consumed = labelinfo::labelKeyDown(s, key, shift);
            else if (watched == c_.speedSlider)
                consumed = timing::speedKeyDown(s, key, shift);
            else if (watched == c_.onLine || watched == c_.offLine) {
                program_.robot().modeOptionKeyDown(key);
                consumed = key == 13;
            }
        });
        return consumed;
    }
    case QEvent::FocusIn: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == c_.dtBox || watched == c_.labelBox) {
            // GotFocus selects the whole text, also after a click into it.
            auto* box = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
        if (watched == c_.labelBox)
            run([&] { labelinfo::labelGotFocus(s); });
        else if (watched == c_.infoBox)
            run([&] { labelinfo::infoGotFocus(s); });
        return false;
    }
    case QEvent::FocusOut: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == c_.dtBox)
            run([&] { timing::dtLostFocus(s); });
        else if (watched == c_.labelBox)
            run([&] { labelinfo::labelLostFocus(s); });
        else if (watched == c_.infoBox)
            run([&] { labelinfo::infoLostFocus(s); });
        return false;
    }
    default:
        return false;
    }
}

} // namespace kavrel
