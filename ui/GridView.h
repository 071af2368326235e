#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyle>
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
//
// The view paints the grid's selection rectangle itself; Qt's selection model
// holds no selection (it would be walked cell by cell for the headers), only
// the current index. Cells are painted as the style paints them, but a plain
// cell (no colour or font of its own, not the focused cursor) is painted once
// by the style into a pixmap kept per text, size and state, and copied from
// there afterwards.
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
    // The cells shown as selected, in model columns (x) and rows (y): the
    // grid's selection (or the playing column, below) without the fixed row
    // and column, clamped to the table; a null rectangle when nothing is
    // selected.
    QRect shownSelection() const { return shownSelection_; }

    // How cells are painted: every one by the style, or plain cells copied
    // from the pixmaps the style painted them into once. Both give the same
    // pixels; the first is the reference for the second.
    enum class CellPainting
    {
        Style,
        Cached
    };
    void setCellPainting(CellPainting painting);
    CellPainting cellPainting() const { return cellPainting_; }

    // While a sequence plays or the robot walks, the column being played is
    // shown selected (its In row to its last servo row) in place of the
    // grid's selection, and kept in view; 0 shows the grid's selection again.
    void setPlayingColumn(int column);
    int playingColumn() const { return playing_; }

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
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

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
    // Scrolls the cell into view unless it is wholly in view already.
    void bringIntoView(const QModelIndex& index);
    void showPlayingColumn();
    int pageRows() const;
    static bool forwardsFocus(Qt::FocusReason reason);
    // The caption column's width for the captions it holds.
    void fitCaptionColumn();
    bool captionElided(int section) const;
    // The grid's selection in model columns and rows, as shownSelection().
    QRect selectionCells() const;
    // The viewport area of a rectangle of cells, clipped to the viewport.
    QRect cellsArea(const QRect& cells) const;
    // Paints a cell through the style, as the table view does.
    void paintCell(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                   QStyle::State state, const QModelIndex& index) const;
    // A plain cell's pixmap, painted by the style on first use.
    const QPixmap& cellPixmap(const QStyleOptionViewItem& option, const QSize& size,
                              QStyle::State state, const QModelIndex& index, const QString& text);
    bool plainCell(const QModelIndex& index) const;

    struct CellKey
    {
        QString text;
        QSize size;
        int state;
        friend bool operator==(const CellKey& a, const CellKey& b)
        {
            return a.state == b.state && a.size == b.size && a.text == b.text;
        }
        friend size_t qHash(const CellKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.state);
        }
    };

    GridModel* model_;
    GridEvents* events_ = nullptr;
    QAbstractButton* corner_ = nullptr;
    QPixmap logo_;
    double dpi_ = 96.0;
    DragKind drag_ = DragKind::None;
    QPoint lastDragPos_;
    QTimer autoScroll_;
    bool scrollPending_ = false;
    QRect shownSelection_;
    CellPainting cellPainting_ = CellPainting::Cached;
    QHash<CellKey, QPixmap> cellPixmaps_;
    qsizetype cellPixmapBytes_ = 0;
    qreal cellPixmapRatio_ = 0;
    int playing_ = 0;
};

} // namespace kavrel
