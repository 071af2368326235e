#pragma once

#include "ui/DragPanelEvents.h"
#include "ui/GridEvents.h"

#include <QObject>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;

namespace kavrel {

class DragPanel;
class Program;
class Session;

// The events of the main window's controls, handed to the logic, each as one
// operation of the program: keys, mouse and focus of the table and the drag
// bars (GridEvents, DragPanelEvents), and keys, focus and changes of the text
// boxes, the speed slider and the Mode option buttons.
class WindowEvents : public QObject, public GridEvents, public DragPanelEvents
{
    Q_OBJECT
public:
    struct Controls
    {
        QLineEdit* dtBox = nullptr;
        QLineEdit* labelBox = nullptr;
        QPlainTextEdit* infoBox = nullptr;
        QSlider* speedSlider = nullptr;
        QRadioButton* onLine = nullptr;
        QRadioButton* offLine = nullptr;
    };

    WindowEvents(Program& program, const Controls& controls, QObject* parent);

    // While the window shows the published state, the changes of its
    // controls are no choices of the user.
    void setShowingState(bool showing) { showingState_ = showing; }

    // GridEvents
    void gridKeyDown(int key, int shift) override;
    void gridKeyUp(int key, int shift) override;
    void gridMouseDown(int, int) override;
    void gridGotFocus() override;
    void gridLostFocus() override;
    // DragPanelEvents
    void unitChanged(int unit) override;
    void barGotFocus(int bar) override;
    void barLostFocus(int bar) override;
    void barMouseDown(int bar, int button, int shift, double x) override;
    void barMouseMove(int bar, int buttons, int shift, double x) override;
    void barKeyDown(int bar, int key, int shift) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Session& session();
    DragPanel& panel();
    void run(const std::function<void()>& operation);

    Program& program_;
    Controls c_;
    bool showingState_ = false;
};

} // namespace kavrel
