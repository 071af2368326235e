/*
 * Edits a grid of numbers from 0 to 255 as text, by key, mouse and clipboard. Typing and pasting
 * let only digits and points into the value cells, and validateEntry() checks the range when
 * Enter, an arrow key or a click ends an entry. Pasted cells skip that check, so checkReadable()
 * goes over the whole grid. Row 0 holds the headings and column 0 the captions; the editing
 * methods keep to the cells from (1, 1) on.
 */
#include "config/ValueGrid.h"

#include "core/Clipboard.h"
#include "core/Numbers.h"
#include "core/KeyCodes.h"
#include "core/TextRules.h"

#include <algorithm>

namespace kavrel {

// The table gets one extra row and column for headings and captions. At least one value row is
// made even for a count of 0, so that the cursor has a cell to stand on.
ValueGrid::ValueGrid(MessageBoxes& boxes, Clipboard& clipboard, int rows,
                     const QStringList& headings, Rules rules)
    : boxes_(boxes), clipboard_(clipboard), rules_(rules),
      table_(std::max(rows, 1) + 1, static_cast<int>(headings.size()) + 1)
{
    for (int c = 0; c < headings.size(); ++c)
        table_.setCell(0, c + 1, headings[c]);
    putCursor(1, 1);
}

void ValueGrid::putCursor(int row, int col)
{
    row = std::clamp(row, 1, lastRow());
    col = std::clamp(col, 1, lastCol());
    table_.setCursor(row, col);
    table_.setSelection(row, row, col, col);
}

void ValueGrid::error(const QString& text)
{
    MessageBoxes::Message m;
    m.title = QStringLiteral("Error!");
    m.text = text;
    m.icon = MessageBoxes::Icon::Exclamation;
    boxes_.ask(m);
}

std::optional<double> ValueGrid::value(int row, int col) const
{
    return num::readPrefixed(table_.cell(row, col));
}

// Checks the cell under the cursor. An unreadable text is reported, left in place and gives false;
// a value above 255 is reported, replaced by 255 and gives true.
bool ValueGrid::validateEntry()
{
    const int r = table_.cursorRow();
    const int c = table_.cursorCol();
    if (r < 1 || c < 1)
        return true;
    std::optional<double> v = value(r, c);
    if (!v) {
        error(QStringLiteral("\"%1\" is not a number. Please enter a value from 0 to 255.")
                  .arg(text::printable(table_.cell(r, c))));
        return false;
    }
    if (*v > 255) {
        error(QStringLiteral("The maximum value is 255"));
        table_.setCell(r, c, QStringLiteral("255"));
        v = 255;
    }
    // Only digits and points reach a cell, so the value is never negative and,
    // after the check above, always fits.
    table_.setCell(r, c, QString::number(num::toInt16(*v).value_or(0)));
    return true;
}

// Returns false only for the arrow keys: their entry is checked here, but the cursor is not moved.
// Any other key gives true, even one that has no effect.
bool ValueGrid::keyDown(int key)
{
    const int r = table_.cursorRow();
    const int c = table_.cursorCol();
    if (key == key::Backspace) {
        QString t = table_.cell(r, c);
        if (!t.isEmpty()) {
            t.chop(1);
            table_.setCell(r, c, t);
        }
    } else if (key == key::Enter || key == key::Separator) {
        validateEntry();
        // Enter runs down a column and then to the top of the next. With 16 rows and 2 columns,
        // (16, 1) leads to (1, 2), and (16, 2) back to (1, 1).
        if (r < lastRow())
            putCursor(r + 1, c);
        else
            putCursor(1, c < lastCol() ? c + 1 : 1);
    } else if (key >= key::Left && key <= key::Down) {
        validateEntry();
        return false;
    } else if (key == key::Delete) {
        if (rules_.deleteEmptiesSelection) {
            const TextTable::Selection& sel = table_.selection();
            TableUpdate batch(table_);
            // A selection may have been drawn upwards or to the left, so its corners are put in
            // order first. The test inside spares headings and captions.
            for (int row = std::min(sel.startRow, sel.endRow);
                 row <= std::max(sel.startRow, sel.endRow); ++row)
                for (int col = std::min(sel.startCol, sel.endCol);
                     col <= std::max(sel.startCol, sel.endCol); ++col)
                    if (row >= 1 && col >= 1 && row <= lastRow() && col <= lastCol())
                        table_.setCell(row, col, QString());
        } else {
            table_.setSelectionText(u"");
        }
    } else if (key >= key::Digit0 && key <= key::Digit9) {
        table_.setCell(r, c, table_.cell(r, c) + QChar(key));
    } else if (key >= key::Numpad0 && key <= key::Numpad9) {
        // Number pad codes lie 48 above the digit characters: code 101 gives 53, the character 5.
        table_.setCell(r, c, table_.cell(r, c) + QChar(key - 48));
    }
    return true;
}

void ValueGrid::mouseDown(int row, int col)
{
    if (row < 1 || col < 1 || row > lastRow() || col > lastCol())
        return;
    // validateEntry() works on the cursor's cell, so the cursor goes back to the previously
    // clicked cell for the check and then on to the new one. The selection is copied first and
    // restored last, so that these moves do not alter it.
    const TextTable::Selection sel = table_.selection();
    table_.setCursor(rememberedRow_, rememberedCol_);
    validateEntry();
    table_.setCursor(row, col);
    table_.setSelection(sel);
    rememberedRow_ = row;
    rememberedCol_ = col;
}

void ValueGrid::copy()
{
    clipboard_.clear();
    clipboard_.setText(table_.selectionText());
}

void ValueGrid::paste()
{
    if (!clipboard_.hasText())
        return;
    // verifyString() keeps CR, LF and TAB, which the steps below need to tell rows and columns
    // apart.
    QString text = verifyString(clipboard_.text());
    // Other programs end lines with LF or CR LF and often end the text with
    // one: the grid splits rows at CR alone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(u'\n', u'\r');
    if (text.endsWith(u'\r'))
        text.chop(1);
    const TextTable::Selection& cur = table_.selection();
    TextTable::Selection s;
    // The corners are ordered and brought into the value cells; each end is clamped from its
    // start, so the range cannot turn round.
    s.startRow = std::clamp(std::min(cur.startRow, cur.endRow), 1, lastRow());
    s.startCol = std::clamp(std::min(cur.startCol, cur.endCol), 1, lastCol());
    s.endRow = std::clamp(std::max(cur.startRow, cur.endRow), s.startRow, lastRow());
    s.endCol = std::clamp(std::max(cur.startCol, cur.endCol), s.startCol, lastCol());
    if (rules_.pasteSpreadsFromOneCell && s.startRow == s.endRow && s.startCol == s.endCol) {
        // A single cell takes the whole text from there, as far as the grid
        // reaches; the selection shows what was written.
        const QStringList lines = text.split(u'\r');
        qsizetype width = 1;
        for (const QString& l : lines)
            width = std::max(width, l.count(u'\t') + 1);
        // Two lines of two values pasted at (3, 1) fill rows 3 to 4 and columns 1 to 2. Pasted at
        // (3, 2) in a grid of two value columns, they keep only the first value of each line.
        s.endRow = std::min(lastRow(), s.startRow + static_cast<int>(lines.size()) - 1);
        s.endCol = std::min(lastCol(), s.startCol + static_cast<int>(width) - 1);
    }
    // Pasted text never reaches the caption column or the headings; pieces
    // outside the selection are dropped.
    TableUpdate batch(table_);
    // The selection must be set before the text, which is written into it.
    table_.setSelection(s);
    table_.setSelectionText(text);
}

QString ValueGrid::verifyString(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool keep =
            (u >= u'0' && u <= u'9') || u == u'\t' || u == u'\n' || u == u'\r' || u == u'.';
        // Each other character becomes a 0, so the length stays the same: "-5" turns into "05" and
        // "1,5" into "105".
        out += keep ? ch : QChar(u'0');
    }
    return out;
}

bool ValueGrid::checkReadable()
{
    // All unreadable cells are gathered first, so the user gets one message instead of one for
    // each cell.
    QStringList bad;
    for (int r = 1; r <= lastRow(); ++r)
        for (int c = 1; c <= lastCol(); ++c)
            if (!value(r, c))
                bad << QStringLiteral("Row %1, column %2: \"%3\"")
                           .arg(r)
                           .arg(c)
                           .arg(text::printable(table_.cell(r, c)));
    if (bad.isEmpty())
        return true;
    error(QStringLiteral("These cells do not hold a number:") + u'\r' + bad.join(u'\r'));
    return false;
}

} // namespace kavrel
