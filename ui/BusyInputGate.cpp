#include "ui/BusyInputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace kavrel {

namespace {

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isMouse(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
           t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
}

} // namespace

BusyInputGate::BusyInputGate(std::function<bool()> active, std::function<void()> stop,
                             QObject* parent)
    : QObject(parent), active_(std::move(active)), stop_(std::move(stop))
{
}

void BusyInputGate::drain()
{
    if (draining_)
        return;
    draining_ = true;
    // Input is still queued where the busy loops left it; delivering it now
    // runs it through the filter, which drops it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    draining_ = false;
}

bool BusyInputGate::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (!isInput(t) || !(draining_ || active_()))
        return false;
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        if (!draining_ && stop_)
            stop_();
        return true;
    }
    if (isMouse(t) && stopButton_ && !draining_) {
        // A window hands its mouse events on to the widget under the pointer,
        // which comes through here again: only the Stop button takes them.
        if (qobject_cast<QWindow*>(watched))
            return false;
        if (watched == stopButton_.data())
            return false;
    }
    return true;
}

} // namespace kavrel
