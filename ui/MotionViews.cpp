/*
 * Builds the docks for the motion plot and the servo monitor and connects them to the table, the
 * session and the View menu. Table edits and changed line settings end in the plot model's
 * tableChanged. When the model reports its own change, the grid is told that its step notes
 * changed, and dtNote answers from the model's budget. The servos shown follow the drag panel's
 * unit until followUnit_ is cleared by an explicit choice. Dock visibility passes through
 * remember, which updates the settings and, once attach has supplied the actions, the menu's check
 * marks.
 */
#include "ui/MotionViews.h"

#include "core/MessageBoxes.h"
#include "core/MotionPlotModel.h"
#include "core/MotionPosition.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "edit/CellEntry.h"
#include "program/Program.h"
#include "ui/GridModel.h"
#include "ui/MainActions.h"
#include "ui/MotionPlotWidget.h"
#include "ui/ServoMonitorView.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kavrel {

namespace {

// Renaming a key loses the state saved under it, and the dock then starts hidden.
const QString PlotKey = QStringLiteral("view/motionPlot");
const QString MonitorKey = QStringLiteral("view/servoMonitor");

// Rounds to whole milliseconds: 0.12345 becomes 123.45, then 123, and is shown as 0.123.
QString secondsText(double s)
{
    return num::formatDouble(std::round(s * 1000) / 1000);
}

} // namespace

MotionViews::MotionViews(QMainWindow& window, Program& program, GridModel& grid)
    : QObject(&window), window_(window), program_(program), grid_(grid)
{
    Session& s = program_.session();
    plotModel_ = new MotionPlotModel(s, this);
    // The widget keeps references to the model and the configuration, not copies.
    plot_ = new MotionPlotWidget(*plotModel_, s.config);

    auto* panel = new QWidget;
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    servoButton_ = new QToolButton;
    servoButton_->setObjectName(QStringLiteral("plotServos"));
    servoButton_->setText(QStringLiteral("Servos"));
    servoButton_->setPopupMode(QToolButton::InstantPopup);
    servoButton_->setMenu(new QMenu(servoButton_));
    // Filled each time it opens, so captions, unit count and check marks are current.
    connect(servoButton_->menu(), &QMenu::aboutToShow, this, &MotionViews::buildServoMenu);
    range_ = new QComboBox;
    range_->setObjectName(QStringLiteral("plotRange"));
    range_->addItems({QStringLiteral("Whole sequence"), QStringLiteral("Selection")});
    // Index 1 is "Selection" by the order given to addItems, so the two must change together.
    // Connecting after the items are added keeps the combo box's initial index change from
    // reaching the model.
    connect(range_, &QComboBox::currentIndexChanged, this, [this](int i) {
        plotModel_->setRange(i == 1 ? MotionPlotModel::Range::Selection
                                    : MotionPlotModel::Range::Sequence);
    });
    auto* fit = new QToolButton;
    fit->setText(QStringLiteral("Fit"));
    connect(fit, &QToolButton::clicked, plot_, &MotionPlotWidget::fitAll);
    bar->addWidget(servoButton_);
    bar->addWidget(range_);
    bar->addWidget(fit);
    bar->addStretch(1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(plot_, 1);

    plotDock_ = new QDockWidget(QStringLiteral("Motion Plot"), &window_);
    // QMainWindow's saveState and restoreState identify a dock by its object name.
    plotDock_->setObjectName(QStringLiteral("motionPlotDock"));
    plotDock_->setWidget(panel);
    window_.addDockWidget(Qt::BottomDockWidgetArea, plotDock_);
    // Restored before visibilityChanged is connected below, so setting up the dock does not run
    // remember.
    plotDock_->setVisible(QSettings().value(PlotKey, false).toBool());
    monitor_ = new ServoMonitorView(window_, program_, this);
    monitor_->dock().setVisible(QSettings().value(MonitorKey, false).toBool());

    // The plot follows the table and the line settings.
    connect(&grid_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // The budget's own tooltips change no cell.
                if (roles != QList<int>{Qt::ToolTipRole})
                    tableChanged();
            });
    // tableChanged takes no arguments, so which rows or columns were touched is not passed on to
    // the model.
    connect(&grid_, &QAbstractItemModel::headerDataChanged, this, &MotionViews::tableChanged);
    connect(&grid_, &QAbstractItemModel::columnsInserted, this, &MotionViews::tableChanged);
    connect(&grid_, &QAbstractItemModel::columnsRemoved, this, &MotionViews::tableChanged);
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &MotionViews::tableChanged);
    connect(&grid_, &QAbstractItemModel::rowsRemoved, this, &MotionViews::tableChanged);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &MotionViews::tableChanged);
    // Moving the cursor matters only when the plot covers the selection; the whole sequence does
    // not depend on it.
    connect(&grid_, &GridModel::gridCursorChanged, this, [this] {
        if (plotModel_->range() == MotionPlotModel::Range::Selection)
            plotModel_->tableChanged();
    });
    connect(&s.state, &SessionState::changed, this, &MotionViews::sessionChanged);
    connect(plotModel_, &MotionPlotModel::changed, &grid_, &GridModel::stepNotesChanged);
    // The callback captures this object, so the destructor has to take it back.
    grid_.setStepNotes([this](int col) { return dtNote(col); });

    // A click in the plot moves the table's cursor through the logic.
    connect(plot_, &MotionPlotWidget::stepClicked, this, [this](int col) {
        program_.run([this, col] { cellentry::stepChosen(program_.session(), col); });
    });
    // This also catches a dock closed by its own title bar button, which does not go through show.
    connect(plotDock_, &QDockWidget::visibilityChanged, this, &MotionViews::remember);
    connect(&monitor_->dock(), &QDockWidget::visibilityChanged, this, &MotionViews::remember);
    // units_, baud_ and unit_ start at 0, so this first call picks up the real line settings and
    // the drag panel's unit.
    sessionChanged();
}

MotionViews::~MotionViews()
{
    // The grid is not owned here. If it lived on with the old callback, its next request for a
    // note would call into a destroyed object.
    grid_.setStepNotes({});
}

void MotionViews::attach(MainActions& actions)
{
    actions_ = &actions;
    // isHidden tells whether the dock itself was hidden. isVisible would also be false for an open
    // dock while the main window is not yet shown.
    actions.action(Control::MotionPlotView)->setChecked(!plotDock_->isHidden());
    actions.action(Control::ServoMonitorView)->setChecked(!monitor_->dock().isHidden());
}

void MotionViews::show(Control view, bool on)
{
    QDockWidget* dock = view == Control::MotionPlotView     ? plotDock_
                        : view == Control::ServoMonitorView ? &monitor_->dock()
                                                            : nullptr;
    // Controls other than the two views are ignored.
    if (!dock)
        return;
    dock->setVisible(on);
    // An open dock may lie behind another in a tab group; raise brings it to the front.
    if (on)
        dock->raise();
    remember();
}

void MotionViews::followMotion(const MotionPosition& position)
{
    const auto d = plotModel_->data();
    // Without a timeline there is no place for the playhead, and the negative value hides it.
    plot_->setPlayhead(d->timeline ? d->timeline->playheadAt(position) : -1);
}

void MotionViews::remember()
{
    // Closing the main window hides its docks too: remember only what the
    // user chose while the window is shown.
    if (!window_.isVisible())
        return;
    const bool open = !plotDock_->isHidden();
    const bool monitorOpen = !monitor_->dock().isHidden();
    QSettings settings;
    settings.setValue(PlotKey, open);
    settings.setValue(MonitorKey, monitorOpen);
    // Null until attach has been called; the settings are written either way.
    if (actions_) {
        actions_->action(Control::MotionPlotView)->setChecked(open);
        actions_->action(Control::ServoMonitorView)->setChecked(monitorOpen);
    }
}

void MotionViews::tableChanged()
{
    plotModel_->tableChanged();
}

// The session's signal says nothing about what changed, so the values last seen are compared. The
// model is disturbed only when the unit count or baud rate differs, and the shown servos only when
// the followed unit does.
void MotionViews::sessionChanged()
{
    const Session& s = program_.session();
    if (s.config.sscCount != units_ || s.config.baudRate != baud_) {
        units_ = s.config.sscCount;
        baud_ = s.config.baudRate;
        plotModel_->tableChanged();
    }
    if (followUnit_ && s.state.dragUnit() != unit_)
        followDragUnit();
}

// Units count from 1 and servos from 0: unit 3 gives servos 16 to 23. A unit below 1 is treated as
// unit 1. unit_ keeps the raw value, because sessionChanged compares it with the session's.
void MotionViews::followDragUnit()
{
    followUnit_ = true;
    unit_ = program_.session().state.dragUnit();
    std::vector<int> servos;
    for (int i = 0; i < 8; ++i)
        servos.push_back(8 * (std::max(unit_, 1) - 1) + i);
    plot_->setServos(std::move(servos));
}

void MotionViews::setShownServos(std::vector<int> servos)
{
    // Otherwise the next change of the drag panel's unit would replace the chosen servos.
    followUnit_ = false;
    plot_->setServos(std::move(servos));
}

void MotionViews::buildServoMenu()
{
    QMenu* menu = servoButton_->menu();
    menu->clear();
    const Session& s = program_.session();
    QAction* follow = menu->addAction(QStringLiteral("The drag panel's unit"));
    follow->setCheckable(true);
    follow->setChecked(followUnit_);
    connect(follow, &QAction::triggered, this, &MotionViews::followDragUnit);
    menu->addSeparator();
    const std::vector<int> shown = plot_->servos();
    for (int unit = 1; unit <= s.config.sscCount; ++unit) {
        QMenu* sub = menu->addMenu(QStringLiteral("Unit %1").arg(unit));
        for (int i = 0; i < 8; ++i) {
            const int servo = 8 * (unit - 1) + i;
            // Captions are stored by table row, so the servo number is shifted by FirstRow. Unit
            // 2, output 3 is servo 11, found at row 11 + FirstRow.
            const QString caption = s.config.captions[std::size_t(servo + RobotConfig::FirstRow)];
            QAction* a = sub->addAction(caption);
            a->setCheckable(true);
            a->setChecked(std::find(shown.begin(), shown.end(), servo) != shown.end());
            // Connected after setChecked, so filling the menu does not count as a choice and does
            // not end the following of the drag unit.
            connect(a, &QAction::toggled, this, [this, servo](bool on) {
                std::vector<int> now = plot_->servos();
                // Removing the servo first prevents a duplicate. A servo switched on goes to the
                // end of the list, so those before it keep their colours.
                now.erase(std::remove(now.begin(), now.end(), servo), now.end());
                if (on)
                    now.push_back(servo);
                setShownServos(std::move(now));
            });
        }
    }
}

// Finds the step that covers the column and describes its line budget. The result is empty without
// a timeline, for a column outside the steps and for a step that is not flagged.
QString MotionViews::dtNote(int column) const
{
    const auto d = plotModel_->data();
    if (!d->timeline)
        return {};
    const auto& steps = d->timeline->steps();
    // Step i and budget entry i belong together; the loop stops at the shorter list, so neither is
    // read past its end.
    for (std::size_t i = 0; i < steps.size() && i < d->budget.steps.size(); ++i) {
        if (column < steps[i].firstColumn || column > steps[i].lastColumn)
            continue;
        const StepBudget& b = d->budget.steps[i];
        if (!b.flagged())
            return {};
        QString text = QStringLiteral("On the line: %1 s for a dT of %2 s")
                           .arg(secondsText(b.lineSeconds), secondsText(b.nominalSeconds));
        // A negative number means that no servo is named for the longest wait. The wait is rounded
        // to microseconds and shown in milliseconds: 0.0123456 s becomes 12346, then 12.346 ms.
        if (b.intervalServo >= 0)
            text += QStringLiteral("\nServo %1 waits %2 ms for an update")
                        .arg(b.intervalServo)
                        .arg(num::formatDouble(std::round(b.longestIntervalSeconds * 1e6) / 1000));
        if (b.overrun)
            text += QStringLiteral("\nThe step runs over its dT.");
        if (b.starved)
            text += QStringLiteral("\nA moving servo waits over %1 ms.")
                        .arg(num::formatDouble(MaxUpdateIntervalSeconds * 1000));
        return text;
    }
    return {};
}

bool MotionViews::writePlotImage(const QString& path, int width, int height,
                                 QString* error) const
{
    const QSize size(width, height);
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Motion plot"));
        QPainter p;
        // begin fails when the generator cannot open the file, before anything is drawn.
        if (!p.begin(&svg)) {
            if (error)
                *error = QStringLiteral("The file cannot be written.");
            return false;
        }
        plot_->render(p, size);
        if (!p.end()) {
            if (error)
                *error = QStringLiteral("The file cannot be written.");
            return false;
        }
        return true;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner scope destroys the painter, and so ends the drawing, before the image is
        // saved.
        QPainter p(&image);
        plot_->render(p, size);
    }
    // The format is given explicitly, so the file's extension does not choose it.
    if (!image.save(path, "PNG")) {
        if (error)
            *error = QStringLiteral("The file cannot be written.");
        return false;
    }
    return true;
}

void MotionViews::exportPlotImage()
{
    Session& s = program_.session();
    FileDialogs::Request r;
    r.title = QStringLiteral("Export plot image");
    r.filter = QStringLiteral("PNG image|*.png|SVG image|*.svg");
    r.defaultSuffix = QStringLiteral("png");
    // No path means that the dialog was cancelled, which is not reported as an error.
    const auto path = s.ui.dialogs.saveFile(r);
    if (!path)
        return;
    // A plot that is hidden or at most 100 pixels wide has no useful size of its own, so the
    // picture is then 1200 x 500.
    const QSize size = plot_->isVisible() && plot_->width() > 100 ? plot_->size() : QSize(1200, 500);
    QString error;
    if (!writePlotImage(*path, size.width(), size.height(), &error)) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Export plot image");
        m.text = QStringLiteral("The plot image was not written to %1. %2").arg(*path, error);
        m.icon = MessageBoxes::Icon::Exclamation;
        s.ui.boxes.ask(m);
    }
}

} // namespace kavrel
