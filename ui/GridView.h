#pragma once

#include <QPixmap>
#include <QTableView>
#include <QTimer>

class QAbstractButton;

namespace kavrel {

class GridEvents;
class GridModel;
class StepTable;

// The step table on screen (object name Grid1). It keeps no cursor or selection of its own:
// it shows the StepTable's, which stay independent of each other, and its
// own moves (arrow keys, clicks, drags) write them into the grid as the grid
// control of the original design did: a plain move puts cursor and selection on
// one cell, Shift or a drag extends the selection while the cursor stays where
// the selection started. There is no cell editor; every key goes to the
// handlers first.
class GridView : public QTableView
{
    Q_OBJECT
public:
    explicit GridView(GridModel* model, QWidget* parent = nullptr);

    void setEvents(GridEvents* events) { events_ = events; }
    // Sizes in twips converted at the given logical resolution.
    void applyMetrics(double dpi);
    void setLogo(const QPixmap& logo);

    // The table's font: Courier New 8.25 pt where installed, else the system's
    // fixed-pitch font.
    static QFont tableFont();

    StepTable& grid();
    // Shows the grid's cursor and selection.
    void mirrorGrid();

    static constexpr int CaptionColumnTwips = 810;
    // The caption column grows to its longest caption up to this width; a
    // longer caption is elided in the middle, its whole text the tooltip.
    static constexpr int CaptionColumnMaxTwips = 1620;
    static constexpr int HeaderRowTwips = 1035;
    static constexpr int StepColumnTwips = 900;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    enum class DragKind
    {
        None,
        Cells,
        Columns,
        Rows
    };

    void navigate(int key, Qt::KeyboardModifiers mods);
    // Moves cursor and selection to one cell, or, when extending, moves the
    // selection's far corner (the one that is not the cursor) to the cell.
    void putCursor(int row, int col, bool extend);
    void extendTo(int row, int col);
    void pressAt(const QPoint& viewportPos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void pressHeader(Qt::Orientation o, int section, Qt::MouseButton button,
                     Qt::KeyboardModifiers mods);
    void dragTo(const QPoint& viewportPos);
    void autoScroll();
    void scheduleScroll();
    int pageRows() const;
    static bool forwardsFocus(Qt::FocusReason reason);
    // The caption column's width for the captions it holds.
    void fitCaptionColumn();
    bool captionElided(int section) const;

    GridModel* model_;
    GridEvents* events_ = nullptr;
    QAbstractButton* corner_ = nullptr;
    QPixmap logo_;
    double dpi_ = 96.0;
    DragKind drag_ = DragKind::None;
    QPoint lastDragPos_;
    QTimer autoScroll_;
    bool scrollPending_ = false;
};

} // namespace kavrel
