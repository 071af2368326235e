#pragma once

#include "core/MessageBoxes.h"
#include "core/TextTable.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kavrel {

class Clipboard;

// Where the dialogs' grids differ.
struct ValueGridRules
{
    // Delete empties every selected cell (home), or writes the empty text over
    // the selection, which empties its first cell only (limits, velocity).
    bool deleteEmptiesSelection = false;
    // A paste into a single selected cell takes the whole text from there, as
    // far as the grid reaches (home); otherwise a paste fills the selected
    // cells only and drops the pieces outside them.
    bool pasteSpreadsFromOneCell = false;
};

// The number grid shared by the limits, home and velocity dialogs: one fixed
// row of headings, one fixed column of servo captions, and value cells typed
// digit by digit. The cell being left is checked (at most 255, rewritten as
// an integer); the dialog's own class checks the whole grid on OK. The grid is
// a working copy: nothing reaches the configuration before OK.
class ValueGrid
{
public:
    using Rules = ValueGridRules;

    // rows: the number of value rows (8 per unit in use); headings: the
    // texts of the value columns.
    ValueGrid(MessageBoxes& boxes, Clipboard& clipboard, int rows, const QStringList& headings,
              Rules rules = {});

    TextTable& table() { return table_; }
    const TextTable& table() const { return table_; }
    int lastRow() const { return table_.rowCount() - 1; }
    int lastCol() const { return table_.columnCount() - 1; }

    // KeyDown of the grid by virtual-key code. Returns true when the grid must
    // not move its cursor itself for this key (every key except the arrows).
    bool keyDown(int key);
    // MouseDown on a cell: the remembered cell is checked, then the pressed
    // cell becomes the cursor and the remembered cell.
    void mouseDown(int row, int col);
    int rememberedRow() const { return rememberedRow_; }
    int rememberedCol() const { return rememberedCol_; }

    // The cursor on one cell, the selection with it.
    void putCursor(int row, int col);

    // Edit > Copy and Edit > Paste over the selection.
    void copy();
    void paste();

    // The cell check of the cursor's cell. Returns false (after saying so)
    // when the text is not a number; the text then stays for correction.
    bool validateEntry();

    // Every character other than a digit, TAB, LF, CR or a point becomes "0";
    // the length stays.
    static QString verifyString(QStringView text);

    // The value of a cell read with "0" in front; nullopt when not a number.
    std::optional<double> value(int row, int col) const;

    // "Row 3, column 2: \"1..2\"" lines for every cell that holds no number,
    // reported in one box; true when every cell reads as a number.
    bool checkReadable();

protected:
    MessageBoxes& boxes_;

    void error(const QString& text);

private:
    Clipboard& clipboard_;
    Rules rules_;
    TextTable table_;
    int rememberedRow_ = 1;
    int rememberedCol_ = 1;
};

} // namespace kavrel
