#pragma once

#include "edit/ClipboardOps.h"
#include "ui/Control.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QDialog;
class QKeySequence;
class QMenu;
class QMenuBar;
class QWidget;

namespace kavrel {

class HelpWindow;
class Program;
class Session;

// The main window's menus: every item with its caption and shortcut, a table
// from each command (menu items and the window's buttons) to its handler, and
// updateActions, which shows the state the logic publishes (SessionState, the
// RobotController's line state) on the items.
class MainActions : public QObject
{
    Q_OBJECT
public:
    // What the commands need from the window.
    struct Context
    {
        // Parent of the dialogs.
        QWidget* window = nullptr;
        // What Cut, Copy and Paste act on: the control that has the focus.
        std::function<clipboard::EditTarget()> editTarget;
        // Runs a modal dialog; exec() when empty.
        std::function<int(QDialog&)> runDialog;
        // File > Exit.
        std::function<void()> close;
        // File > Export plot image...
        std::function<void()> exportPlotImage;
        // A View item was clicked: show (true) or hide its window, which
        // sets the item's mark.
        std::function<void(Control, bool)> showView;
    };

    MainActions(QMenuBar* bar, Program& program, Context context);

    QAction* action(Control c) const { return actions_[slot(c)]; }
    // The help window, once Help > Contents has opened it.
    HelpWindow* helpWindow() const { return help_; }
    // Runs the command of `c` as one operation of the program.
    void trigger(Control c);
    // The items show the published state.
    void updateActions();

private:
    static std::size_t slot(Control c) { return static_cast<std::size_t>(c); }
    Session& session();
    void buildMenus(QMenuBar* bar);
    void bindHandlers();
    QAction* addItem(QMenu* menu, Control c, const QString& caption, const QKeySequence& shortcut);
    QAction* addItem(QMenu* menu, Control c, const QString& caption);
    QAction* addSeparator(QMenu* menu, Control c);
    void describePorts();
    void showRecentSequences();
    void helpContents();
    void showView(Control c);
    void showAbout();

    Program& program_;
    QMenu* recent_ = nullptr;
    HelpWindow* help_ = nullptr;
    // The list the Recent Sequences menu shows; none before it is first built.
    std::optional<QStringList> shownRecent_;
    Context context_;
    std::array<QAction*, static_cast<std::size_t>(Control::Count)> actions_{};
    std::array<std::function<void()>, static_cast<std::size_t>(Control::Count)> handlers_{};
};

} // namespace kavrel
