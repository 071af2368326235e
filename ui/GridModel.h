#pragma once

#include "core/TableObserver.h"

#include <QAbstractTableModel>
#include <functional>

namespace kavrel {

class StepTable;

// Shows a StepTable in a table view without a copy of its cells: row 0 of
// the grid (step numbers and labels) becomes the horizontal header, column 0
// (the row captions) the vertical header, and the other cells the body, so
// that model cell (r, c) is grid cell (r + 1, c + 1). The model follows the
// grid as its observer; the grid's cursor and selection are reported through
// cursorChanged() for the view to mirror.
class GridModel : public QAbstractTableModel, public TableObserver
{
    Q_OBJECT
public:
    explicit GridModel(StepTable& grid, QObject* parent = nullptr);
    ~GridModel() override;

    StepTable& grid() { return grid_; }
    const StepTable& grid() const { return grid_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The tooltip of a step's dT cell (the line budget's note), by table
    // column; none when empty or not set. stepNotesChanged re-reads them.
    void setStepNotes(std::function<QString(int column)> notes) { notes_ = std::move(notes); }
    void stepNotesChanged();

    // A header cell as shown: the CR between number and label becomes a line
    // break.
    static QString shownHeader(const QString& cellText);
    // How a row caption is shown (the view elides one too long for its
    // column); the tooltip role gives it whole.
    void setCaptionShown(std::function<QString(const QString&)> shown)
    {
        captionShown_ = std::move(shown);
    }

    // TableObserver
    void cellsChanged(int r1, int c1, int r2, int c2) override;
    void columnCountChanged(int oldCount, int newCount) override;
    void rowCountChanged(int oldCount, int newCount) override;
    void cursorChanged() override;

Q_SIGNALS:
    void gridCursorChanged();

private:
    StepTable& grid_;
    std::function<QString(int)> notes_;
    std::function<QString(const QString&)> captionShown_;
    // What the views were last told, so that rows and columns are announced
    // correctly even though the grid has changed already.
    int shownRows_;
    int shownCols_;
};

} // namespace kavrel
