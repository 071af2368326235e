#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace kavrel {

// Throws away the user's input while the robot moves or a sequence plays, so
// that nothing typed or clicked then is carried out afterwards. Watches the
// whole application; only while `active` answers true:
// - Esc calls `stop` (and is used up);
// - the mouse reaches only the Stop button;
// - every other key, click, wheel turn, context menu, touch or tablet event
//   is dropped. A close request passes (the program stops the motion first).
// When the motion ends, the input still queued from that time is drained
// and dropped before the window takes input again (`drain`).
class BusyInputGate : public QObject
{
    Q_OBJECT
public:
    BusyInputGate(std::function<bool()> active, std::function<void()> stop, QObject* parent);

    // The one control that stays usable.
    void setStopButton(QWidget* button) { stopButton_ = button; }
    // Delivers (and so drops) the input that waited in the queues; called as
    // the motion ends, while `active` still answers true.
    void drain();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<bool()> active_;
    std::function<void()> stop_;
    QPointer<QWidget> stopButton_;
    bool draining_ = false;
};

} // namespace kavrel
