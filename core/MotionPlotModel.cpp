#include "core/MotionPlotModel.h"

#include "core/Autotime.h"
#include "core/Frontend.h"
#include "core/InCodes.h"
#include "core/Session.h"
#include "core/WorkTable.h"

#include <QMetaObject>
#include <algorithm>

namespace kavrel {

MotionPlotModel::MotionPlotModel(Session& s, QObject* parent)
    : QObject(parent), s_(s), data_(std::make_shared<Data>())
{
    pool_.setMaxThreadCount(1);
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, &MotionPlotModel::start);
    tableChanged();
}

MotionPlotModel::~MotionPlotModel()
{
    // The worker posts its result to this object: let it end first.
    pool_.waitForDone();
}

void MotionPlotModel::setRange(Range r)
{
    if (r == range_)
        return;
    range_ = r;
    tableChanged();
}

void MotionPlotModel::tableChanged()
{
    if (running_) {
        again_ = true;
        return;
    }
    if (!scheduled_) {
        scheduled_ = true;
        soon_.start();
    }
}

std::pair<int, int> MotionPlotModel::block() const
{
    const StepTable& g = s_.grid;
    const int n = g.stepCount();
    if (range_ == Range::Sequence || n < 2)
        return {1, std::max(n, 0)};
    const TextTable::Selection sel = g.selection();
    int first = std::clamp(std::min(sel.startCol, sel.endCol), 1, n);
    int last = std::clamp(std::max(sel.startCol, sel.endCol), 1, n);
    if (first == n)
        return {n, n};
    if (last == first)
        ++last;
    if (g.cell(StepTable::InRow, last) == u"3" && last < n)
        ++last;
    return {first, last};
}

void MotionPlotModel::start()
{
    scheduled_ = false;
    const auto [first, last] = block();
    const int units = s_.config.sscCount;
    const int baud = s_.config.baudRate;
    auto result = std::make_shared<Data>();
    if (last < first || units < 1 || units * 8 + 4 > s_.grid.rowCount()) {
        result->error = QStringLiteral("The sequence has no steps.");
        finished(result);
        return;
    }
    const int n = last - first + 1;
    auto table = std::make_shared<WorkTable>();
    // In Easy operation Play sets every dT with the autotime first: the worker
    // does the same on a copy of the table (its cells are shared, not copied).
    std::shared_ptr<StepTable> copy;
    if (s_.config.operationMode == OperationMode::Easy) {
        copy = std::make_shared<StepTable>(s_.grid);
        copy->setObserver(nullptr);
    } else {
        // The cells are read here, the rest on the worker.
        QString error;
        if (!readColumns(s_.grid, first, n, units, *table, &error)) {
            result->error = error;
            finished(result);
            return;
        }
    }
    running_ = true;
    const RobotConfig config = s_.config;
    const int level = s_.speedLevel;
    // The destructor waits for the worker, and a queued call to an object
    // that has gone is dropped, so `this` outlives both uses.
    pool_.start([this, table, copy, config, level, result, n, units, baud, first] {
        QString why;
        bool ready = true;
        if (copy) {
            HeadlessFrontend headless;
            Session played(headless.frontend());
            played.config = config;
            played.grid = std::move(*copy);
            played.grid.setObserver(nullptr);
            played.speedLevel = level;
            normaliseInCodes(played);
            if (!autotimeAll(played)) {
                why = headless.status();
                ready = false;
            } else {
                ready = readColumns(played.grid, first, n, units, *table, &why);
            }
        }
        if (ready)
            result->timeline = MotionTimeline::build(*table, n, units, baud, first, nullptr, &why);
        if (result->timeline)
            result->budget = computeLineBudget(*result->timeline);
        else
            result->error = why;
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    });
}

void MotionPlotModel::show(std::shared_ptr<const Data> d)
{
    if (!d)
        return;
    data_ = std::move(d);
    Q_EMIT changed();
}

void MotionPlotModel::finished(std::shared_ptr<Data> result)
{
    running_ = false;
    // The labels as the table holds them now, read on this thread.
    if (result->timeline)
        result->timeline->labelSteps(s_.grid);
    result->generation = ++generation_;
    data_ = std::move(result);
    Q_EMIT changed();
    if (again_) {
        again_ = false;
        tableChanged();
    }
}

} // namespace kavrel
