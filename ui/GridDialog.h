#pragma once

#include <QDialog>
#include <QRect>
#include <functional>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;

namespace kavrel {

class ValueGrid;
class ValueGridView;

// The frame shared by the limits, home and velocity dialogs: an instruction
// label, the number grid, OK and Cancel (also Esc), and a menu bar with
// "&Edit" (Copy, Paste) and "Help". What OK checks and stores, and the help
// box, come from the dialog's logic.
class GridDialog : public QDialog
{
    Q_OBJECT
public:
    // Places in twips (left, top, width, height).
    struct Layout
    {
        QString objectName;
        QString title;
        QString instructions;
        int width = 0;
        int height = 0;
        QRect label;
        QRect grid;
        QRect ok;
        QRect cancel;
        QString cancelCaption = QStringLiteral("Cancel");
        // Twips of the grid's width that the columns leave for its borders.
        int reserved = 330;
    };

    GridDialog(ValueGrid& grid, const Layout& layout, std::function<bool()> ok,
               std::function<void()> help, QWidget* parent = nullptr);

    ValueGridView* grid() const { return view_; }
    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* helpAction() const { return help_; }
    QMenuBar* menuBar() const { return bar_; }

protected:
    // Where the dialog's own controls go: below the menu bar.
    QWidget* body() const { return body_; }
    double dpi() const { return dpi_; }
    // Places a control of the dialog's own below the grid, at left, top,
    // width x height twips of the design, moved as the other controls below
    // the grid were (down as far as the instructions grew, up as far as the
    // grid gave up rows to fit the screen).
    void placeBelowGrid(QWidget* w, const QRect& twipsRect);

private:
    // The fewest rows the grid keeps when the dialog must fit the screen.
    static constexpr int MinimumRows = 3;
    // Shortens the grid, and moves the controls below it up, so that a dialog
    // of the given height fits the screen; returns the pixels taken off.
    int fitGridToScreen(int height);

    ValueGrid& model_;
    double dpi_;
    int belowGridShift_ = 0;
    QMenuBar* bar_;
    QWidget* body_;
    QLabel* label_;
    ValueGridView* view_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QAction* copy_;
    QAction* paste_;
    QAction* help_;
};

} // namespace kavrel
