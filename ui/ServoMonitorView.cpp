/*
 * Samples the servo monitor on one timer and passes each reading to the dock's gauges and to the
 * eight bars of the drag panel. Session changes, robot state changes and the sent-pose tap's
 * callback all call wake(), which sets the timer to its fast rate. Its timeout runs refresh(),
 * which takes one sample for both displays and then picks the fast rate, the slow rate or a stop.
 * Opening the dock calls refresh() directly, so a stopped timer gets going again.
 */
#include "ui/ServoMonitorView.h"

#include "core/Session.h"
#include "program/Program.h"
#include "serial/RobotController.h"
#include "serial/SentPoseTap.h"
#include "serial/ServoMonitor.h"
#include "ui/DragPanelWidget.h"
#include "ui/ServoGauges.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavrel {

ServoMonitorView::ServoMonitorView(QMainWindow& window, Program& program, QObject* parent)
    : QObject(parent), program_(program)
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    source_ = new QLabel;
    source_->setObjectName(QStringLiteral("monitorSource"));
    source_->setWordWrap(true);
    source_->setTextFormat(Qt::PlainText);
    auto* legend = new QLabel(
        QStringLiteral("Hatched: outside the servo's limits. Triangle: its home position."));
    legend->setObjectName(QStringLiteral("monitorLegend"));
    legend->setWordWrap(true);
    gauges_ = new ServoGauges;
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("monitorScroll"));
    scroll_->setWidget(gauges_);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(source_);
    column->addWidget(legend);
    column->addWidget(scroll_, 1);

    dock_ = new QDockWidget(QStringLiteral("Servo Monitor"), &window);
    dock_->setObjectName(QStringLiteral("servoMonitorDock"));
    dock_->setWidget(panel);
    window.addDockWidget(Qt::RightDockWidgetArea, dock_);

    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ServoMonitorView::refresh);
    connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown)
            refresh();
    });
    Session& s = program_.session();
    connect(&s.state, &SessionState::changed, this, &ServoMonitorView::wake);
    connect(&program_.robot(), &RobotController::stateChanged, this, &ServoMonitorView::wake);
    program_.sentPoseTap().written = [this] { wake(); };
    // The dock is never narrower than one unit's gauges.
    connect(gauges_, &ServoGauges::relaidOut, this, [this] {
        scroll_->setMinimumWidth(gauges_->minimumSizeHint().width() +
                                 scroll_->verticalScrollBar()->sizeHint().width());
    });
    // Comes after the relaidOut connection, so that a signal from this first layout already sets
    // the scroll area's minimum width.
    gauges_->setConfig(s.config);
}

ServoMonitorView::~ServoMonitorView()
{
    // The callback captures this view but is held by the program, which outlives it; left in
    // place, a later call would reach a destroyed object.
    program_.sentPoseTap().written = {};
}

void ServoMonitorView::showOnDragPanel(DragPanelWidget& panel)
{
    panel_ = &panel;
    wake();
}

void ServoMonitorView::wake()
{
    // Starting a running timer begins its interval anew, so wakes closer together than FrameMs
    // would keep putting off the timeout. A timer already at the fast rate is therefore left
    // alone.
    if (!timer_.isActive() || timer_.interval() != FrameMs)
        timer_.start(FrameMs);
}

void ServoMonitorView::refresh()
{
    const bool dockShown = dock_->isVisible();
    const bool barsShown = panel_ && panel_->isVisible();
    if (!dockShown && !barsShown) {
        timer_.stop();
        return;
    }
    const Session& s = program_.session();
    const ServoMonitor::Reading& r = program_.servoMonitor().sample();
    if (dockShown) {
        gauges_->setConfig(s.config);
        gauges_->setPositions(r.positions);
        const QString text = ServoMonitor::sourceText(r);
        if (source_->text() != text)
            source_->setText(text);
    }
    if (barsShown) {
        // Units count from 1 and servos from 0: unit 3 gives first = 16 and servos 16 to 23. A
        // drag unit below 1 is taken as unit 1.
        const int first = 8 * (std::max(s.state.dragUnit(), 1) - 1);
        for (int i = 0; i < 8; ++i)
            panel_->bar(i)->setPosition(r.positions[static_cast<std::size_t>(first + i)]);
    }
    if (!r.settled)
        wake();
    else if (dockShown)
        timer_.start(IdleMs);
    else
        timer_.stop();
}

} // namespace kavrel
