#pragma once

#include "core/LineBudget.h"
#include "core/MotionTimeline.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace kavrel {

class Session;

// What the motion plot shows: the timeline of the stream Play would send for
// the whole sequence or the selection (in Easy operation after the autotime,
// as Play times it), and its line budget. They are rebuilt
// off the window's thread after the table changes: the cells are read here
// (a copy of the values), the stream and its timeline are built on a worker,
// and the result is published with `changed`. Edits arriving while a build
// runs are gathered into one more build.
class MotionPlotModel : public QObject
{
    Q_OBJECT
public:
    enum class Range
    {
        Sequence, // every step, as Play all sends it
        Selection // the selected steps, as Play Selection sends them
    };

    struct Data
    {
        std::optional<MotionTimeline> timeline;
        LineBudget budget;
        // Why there is no timeline (a cell that is not a number); empty else.
        QString error;
        // Counts the builds published.
        int generation = 0;
    };

    explicit MotionPlotModel(Session& s, QObject* parent = nullptr);
    ~MotionPlotModel() override;

    Range range() const { return range_; }
    void setRange(Range r);

    // The table or the configuration changed: rebuild soon.
    void tableChanged();

    // Publishes data built elsewhere (a benchmark's table too large for the
    // step table's text); the next table change replaces it.
    void show(std::shared_ptr<const Data> d);

    // The data last published; never null.
    std::shared_ptr<const Data> data() const { return data_; }
    // A build is waiting or running.
    bool pending() const { return scheduled_ || running_; }

    // The table columns of the block the plot covers: the selection extended
    // as Play Selection extends it (a single column plays into the next one,
    // a three-point move is played to its end), or every step.
    std::pair<int, int> block() const;

Q_SIGNALS:
    void changed();

private:
    void start();
    void finished(std::shared_ptr<Data> result);

    Session& s_;
    Range range_ = Range::Sequence;
    QTimer soon_;
    QThreadPool pool_;
    bool scheduled_ = false;
    bool running_ = false;
    bool again_ = false;
    int generation_ = 0;
    std::shared_ptr<const Data> data_;
};

} // namespace kavrel
