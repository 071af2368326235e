#pragma once

#include "core/TextTable.h"

namespace kavrel {

// The step table. Row 0 holds the headers (step number, optionally CR and the
// column label), row 1 the In codes, row 2 the dT values (1/100 s), row 3 the
// cumulative times tT, rows 4.. the servo positions (servo = row - 4). Column 0
// holds the row captions, columns 1..n the steps, column n + 1 is the trailing
// blank column. The header, dT and tT rows, which change along the whole
// table when steps come or go or are timed, are kept apart from the columns.
class StepTable : public TextTable
{
public:
    static constexpr int HeaderRow = 0;
    static constexpr int InRow = 1;
    static constexpr int DtRow = 2;
    static constexpr int TtRow = 3;
    static constexpr int FirstServoRow = 4;
    static constexpr int MaxUnits = 32;
    static constexpr int MaxRows = 4 + 8 * MaxUnits; // 260
    // Column numbers are 16-bit quantities.
    static constexpr int MaxColumns = 32767;

    // A fresh table: one unit, one step (In "2", servos "127"), trailing column.
    StepTable();

    // Rows in use, 3 + 8 x units: the last servo row.
    int lastServoRow() const { return rowCount() - 1; }
    int units() const { return (rowCount() - 4) / 8; }
    // Number of steps: column count - 2.
    int stepCount() const { return columnCount() - 2; }
    int trailingColumn() const { return columnCount() - 1; }
    // Whether the table holds as many columns as step numbers allow: the
    // trailing blank column cannot become a step.
    bool isFull() const { return columnCount() >= MaxColumns; }

    // The label of a step: the header text after its first CR, or empty.
    QString label(int col) const;
    // Header text for step col: the number alone, or number CR label.
    static QString headerText(int col, const QString& label);

    // Recomputes tT from the dT row: floor of each "0"-prefixed dT, summed in
    // hundredths, written in the shortest decimal form. The trailing column gets
    // no time. Leaves the cursor where it was.
    void recomputeTotalTimes();
    // Parks the labels of steps strt..nd in the tT row (headers unchanged).
    void parkLabels(int strt, int nd);
    // Restores headers of strt..nd from the tT row, renumbering every header
    // after its column position. ColChanged is the caller's business.
    void restoreLabels(int strt, int nd);
    // Rewrites the headers of strt..nd as their column number and their
    // label, which is what parking and restoring the labels gives them
    // (a header left as a number and a bare CR loses the CR).
    void renumberHeaders(int strt, int nd);
    // The text of a rectangle (as rangeText) as it reads with the labels of
    // the steps parked in the tT row, without parking them.
    QString rangeTextWithLabels(int r1, int c1, int r2, int c2) const;
};

} // namespace kavrel
