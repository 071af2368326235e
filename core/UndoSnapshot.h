#pragma once

#include "core/TextTable.h"

#include <QString>
#include <vector>

namespace kavrel {

// The steps a snapshot holds: rows 1..N of steps 1..C-2, labels parked in the
// tT row. They are kept as copies of the table's columns, which share their
// texts with the table, so that taking and restoring them costs no text
// round trip; the text form is built on demand.
struct UndoTable
{
    // Whole columns of the steps, as many cells each as the table had rows.
    std::vector<TextTable::Column> columns;
    // Whether no cell of rows 1..N held a TAB or a CR when they were taken:
    // only then are the columns the same as their text read back.
    bool clean = true;

    // The selection text of rows 1..N of the steps.
    QString text() const
    {
        if (columns.empty())
            return QString();
        return TextTable::columnsText(columns, 1, static_cast<int>(columns.front().size()) - 1);
    }
    int rowCount() const { return columns.empty() ? 0 : static_cast<int>(columns.front().size()); }
    bool isEmpty() const { return text().isEmpty(); }
    bool contains(QStringView s) const { return text().contains(s); }
    bool operator==(const UndoTable& o) const { return text() == o.text(); }
};

// The single level of undo: the step table as it was before the last recorded
// operation, with the clipboard text of that moment, and the Undo item's
// caption and enabled state, which are the whole undo state the user sees.
// Undo and Redo both swap the table and the clipboard with this snapshot.
struct UndoSnapshot
{
    // Column count C of the table when taken (steps 1..C-2, trailing column).
    // 0: nothing taken since start-up or the last reset.
    int columnCount = 0;
    // Rows 1..N of steps 1..C-2, labels parked in the tT row.
    UndoTable tableText;
    QString clipboardText;
    // Caption of the Undo item and whether it may be used.
    QString caption = QStringLiteral("Can't Undo");
    bool ready = false;
};

} // namespace kavrel
