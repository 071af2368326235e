#pragma once

#include <QTableView>

class QAbstractTableModel;

namespace kavrel {

class ValueGrid;

// The number grid of the limits, home and velocity dialogs on screen. Row 0 of
// the ValueGrid (the headings) is the horizontal header, column 0 (the servo
// captions) the vertical header. It keeps no cursor or selection of its own:
// keys and clicks go to the ValueGrid first, and the view shows the result.
class ValueGridView : public QTableView
{
    Q_OBJECT
public:
    explicit ValueGridView(ValueGrid& grid, QWidget* parent = nullptr);
    ~ValueGridView() override;

    // Column widths: (grid width - reserved) / columns twips each, the caption
    // column included; sizes in twips at the given logical resolution.
    void applyMetrics(double dpi, int widthTwips, int reservedTwips);
    // Shows the grid's cells, cursor and selection.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // A caption too long for its column is elided in the middle; its tooltip
    // gives it whole.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ValueGrid& grid_;
    QAbstractTableModel* model_;
    bool dragging_ = false;
};

} // namespace kavrel
