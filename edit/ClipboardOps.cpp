#include "edit/ClipboardOps.h"

#include "core/CopiedCells.h"
#include "core/InCodes.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/TextRules.h"
#include "edit/ColumnOps.h"
#include "edit/StepCheck.h"

#include <algorithm>

namespace kavrel::clipboard {

namespace {

constexpr int In = StepTable::InRow;
constexpr int Tt = StepTable::TtRow;

enum class Box
{
    None,
    Label,
    Info
};

Box boxOf(EditTarget active)
{
    if (active == EditTarget::InfoBox)
        return Box::Info;
    if (active == EditTarget::LabelBox)
        return Box::Label;
    return Box::None;
}

TextBoxes::Box textBoxOf(Box b)
{
    return b == Box::Info ? TextBoxes::Box::Info : TextBoxes::Box::Label;
}

// The part of the selection that lies on steps: never the caption column or
// the header row, and the trailing column is left out. Empty (startCol >
// endCol) when only the trailing column is selected.
TextTable::Selection stepSelection(const StepTable& g)
{
    const auto& sel = g.selection();
    TextTable::Selection r;
    r.startRow = std::max(std::min(sel.startRow, sel.endRow), In);
    r.endRow = std::max(std::max(sel.startRow, sel.endRow), r.startRow);
    r.startCol = std::max(std::min(sel.startCol, sel.endCol), 1);
    r.endCol = std::min(std::max(sel.startCol, sel.endCol), g.stepCount());
    return r;
}

// A label comes from outside: only the characters a label may hold.
void filterLabels(StepTable& g, int first, int last)
{
    for (int c = first; c <= last; ++c) {
        const QString& t = g.cell(Tt, c);
        const QString f = text::filterLabel(t);
        if (f != t)
            g.setCell(Tt, c, f);
    }
}

void putOnClipboard(Session& s, const ClipboardContent& content)
{
    s.ui.clipboard.clear();
    if (!content.isEmpty())
        s.ui.clipboard.setContent(content);
}

void putText(Session& s, const QString& text)
{
    putOnClipboard(s, ClipboardContent(text));
}

// Rows r1..r2 of steps c1..c2 as Copy Cells puts them on the clipboard: a
// copy of the steps' columns, its tT cells holding the labels, the text made
// only when someone reads it. The text is rangeTextWithLabels's.
ClipboardContent copiedCells(const StepTable& g, const TextTable::Selection& sel)
{
    TextTable columns = g.columnsCopy(sel.startCol, sel.endCol);
    if (sel.startRow <= Tt && sel.endRow >= Tt)
        for (int i = 0; i < columns.columnCount(); ++i)
            columns.setCell(Tt, i, g.label(sel.startCol + i));
    return ClipboardContent(
        std::make_shared<const CopiedCells>(std::move(columns), sel.startRow, sel.endRow));
}

// What a paste writes: the clipboard's text, or, when the clipboard holds
// cells this program copied that read back from their text as they are
// (no cell holds a TAB or a CR), those cells, written without the text.
// Both give the same table.
struct Pasted
{
    std::shared_ptr<const CopiedCells> cells;
    QString text;

    explicit Pasted(const ClipboardContent& clip)
    {
        if (clip.cells() && !clip.cells()->holdsSeparator())
            cells = clip.cells();
        else
            text = clip.text();
    }
    // The number of lines and of pieces in the first line.
    int lines() const
    {
        return cells ? cells->rowCount() : static_cast<int>(text.count(u'\r')) + 1;
    }
    qsizetype firstLinePieces() const
    {
        if (cells)
            return cells->columnCount();
        return 1 + QStringView(text).left(text.indexOf(u'\r')).count(u'\t');
    }
    // setRangeText(r1, c1, r2, c2, text()).
    void writeOver(TextTable& g, int r1, int c1, int r2, int c2) const
    {
        if (cells)
            g.setRangeFrom(r1, c1, r2, c2, cells->table(), cells->firstRow(), 0, cells->lastRow(),
                           cells->columnCount() - 1);
        else
            g.setRangeText(r1, c1, r2, c2, text);
    }
};

void boxChanged(Session& s, Box b)
{
    if (b == Box::Label)
        stepboxes::labelChanged(s, s.ui.texts.labelText());
}

void cutText(Session& s, Box b)
{
    const TextBoxes::Box box = textBoxOf(b);
    putText(s, s.ui.texts.selectedText(box));
    s.ui.texts.replaceSelectedText(box, QString());
    boxChanged(s, b);
    s.status(b == Box::Info ? QStringLiteral("Text Info cut to clipboard.")
                            : QStringLiteral("Text Label cut to clipboard."));
}

void copyText(Session& s, Box b)
{
    const QString selected = s.ui.texts.selectedText(textBoxOf(b));
    if (selected.isEmpty())
        return;
    putText(s, selected);
    s.status(b == Box::Info ? QStringLiteral("Text info data copied to clipboard.")
                            : QStringLiteral("Text label data copied to clipboard."));
}

void pasteText(Session& s, Box b, const QString& text)
{
    s.ui.texts.replaceSelectedText(textBoxOf(b), text);
    boxChanged(s, b);
    s.status(b == Box::Info ? QStringLiteral("Text Info copied from clipboard.")
                            : QStringLiteral("Text Label copied from clipboard."));
}

// After a failed check the pasted text stays for the user to correct, but
// the labels go back to their headers, which the moved columns would
// otherwise mismatch. The boxes are not refreshed: their change handling
// would rewrite the cell the check has just selected.
void afterFailedCheck(Session& s)
{
    StepTable& g = s.grid;
    g.restoreLabels(1, g.stepCount());
    g.recomputeTotalTimes();
    if (s.isOnLine())
        s.robot->selectOffLine();
}

// The column move of Paste Inserting Cols.; `clip` has N lines.
void pasteIns(Session& s, const Pasted& clip, int k)
{
    StepTable& g = s.grid;
    const int n = g.lastServoRow();
    const int cols = g.columnCount();
    const int c = std::clamp(g.cursorCol(), 1, cols - 1);
    const auto& sel = g.selection();
    const int s0 = std::max(std::min({sel.startCol, sel.endCol, c}), 1);
    bool ok = false;
    {
        TableUpdate batch(g);
        if (!g.rowsHoldSeparators(In, n)) {
            // The steps from c on move right by k and leave k empty columns.
            g.setColumnCount(cols + k);
            g.shiftColumnRows(In, n, c, cols + k - 2, k);
        } else {
            const QString moved = c <= cols - 2 ? g.rangeText(In, c, n, cols - 2) : QString();
            g.setColumnCount(cols + k);
            if (c <= cols - 2)
                g.setRangeText(In, c + k, n, cols + k - 2, moved);
            for (int col = c; col < c + k; ++col)
                for (int r = In; r <= n; ++r)
                    g.setCell(r, col, QString());
        }
        clip.writeOver(g, In, c, n, c + k - 1);
        filterLabels(g, c, c + k - 1);
        for (int col = std::max(cols - 2, 1); col <= cols + k - 2; ++col)
            g.setCell(StepTable::HeaderRow, col, QString::number(col));
        g.setCursor(In, c + k);
        g.setSelection(In, n, c + k, c + k);
        s.currentColumn = c + k;
    }
    ok = checkSteps(s, s0, cols + k - 2);
    if (!ok) {
        afterFailedCheck(s);
        return;
    }
    columns::restoreHeaders(s);
    if (k == 1)
        s.status(QStringLiteral("New column number ") + QString::number(c) +
                 QStringLiteral(" inserted."));
    else
        s.status(QStringLiteral("New cols number ") + QString::number(c) + QStringLiteral(" to ") +
                 QString::number(c + k - 1) + QStringLiteral(" inserted."));
}

} // namespace

void copyCells(Session& s)
{
    StepTable& g = s.grid;
    // The selection's text is empty exactly when it is one empty cell.
    const auto& whole = g.selection();
    if (whole.startRow == whole.endRow && whole.startCol == whole.endCol &&
        g.cell(whole.startRow, whole.startCol).isEmpty())
        return;
    const TextTable::Selection sel = stepSelection(g);
    if (sel.startCol > sel.endCol)
        return;
    s.undo.record(UndoHistory::Command::CopyCells);
    if (g.selection().endCol > g.stepCount())
        g.setSelectionCols(g.selection().startCol, g.stepCount());
    // The tT line carries the labels.
    putOnClipboard(s, copiedCells(g, sel));
    g.renumberHeaders(sel.startCol, sel.endCol);
    stepboxes::showCurrentStep(s);
    g.recomputeTotalTimes();
    s.status(QStringLiteral("Data copied to clipboard."));
}

void pasteInserting(Session& s)
{
    // The clipboard is another program's text: everything is checked before
    // the table or the undo store is touched.
    const ClipboardContent content = s.ui.clipboard.content();
    if (content.isEmpty()) {
        s.status(QStringLiteral("Error! ClipBoard was empy"));
        return;
    }
    const Pasted clip(content);
    StepTable& g = s.grid;
    if (clip.lines() != g.lastServoRow()) {
        s.status(QStringLiteral("Can't paste. Row number must match."));
        return;
    }
    const qsizetype k = clip.firstLinePieces();
    if (k > StepTable::MaxColumns - g.columnCount()) {
        s.status(QStringLiteral("Can't paste. The data grid cannot hold ") + QString::number(k) +
                 QStringLiteral(" more cols."));
        return;
    }
    s.undo.record(UndoHistory::Command::PasteInserting);
    columns::parkHeaders(s);
    pasteIns(s, clip, static_cast<int>(k));
}

void pasteOverwriting(Session& s)
{
    const ClipboardContent content = s.ui.clipboard.content();
    if (content.isEmpty()) {
        // Writing nothing would only empty the top-left cell.
        s.status(QStringLiteral("Error! ClipBoard was empy"));
        return;
    }
    s.undo.record(UndoHistory::Command::PasteOverwriting);
    StepTable& g = s.grid;
    // A pasted tT line becomes the labels of its steps; the other steps keep
    // theirs.
    g.parkLabels(1, g.stepCount());
    const TextTable::Selection sel = stepSelection(g);
    if (sel.startCol > sel.endCol) {
        columns::restoreHeaders(s);
        s.status(QStringLiteral("Can't paste. Select the cells of the steps to overwrite."));
        return;
    }
    g.setSelection(sel);
    {
        TableUpdate batch(g);
        const TextTable::Selection& at = g.selection();
        Pasted(content).writeOver(g, at.startRow, at.startCol, at.endRow, at.endCol);
        filterLabels(g, sel.startCol, sel.endCol);
        g.restoreLabels(1, g.stepCount());
    }
    stepboxes::showCurrentStep(s);
    if (!checkSteps(s, sel.startCol, sel.endCol)) {
        afterFailedCheck(s);
        return;
    }
    g.recomputeTotalTimes();
    normaliseInCodes(s);
    s.status(QStringLiteral("Data inserted from Clipboard over selected area."));
}

void cutClicked(Session& s, EditTarget active)
{
    const Box b = boxOf(active);
    if (b == Box::None)
        columns::cutColumns(s);
    else
        cutText(s, b);
}

void copyClicked(Session& s, EditTarget active)
{
    const Box b = boxOf(active);
    if (b == Box::None)
        copyCells(s);
    else
        copyText(s, b);
}

void pasteInsClicked(Session& s, EditTarget active)
{
    if (s.ui.clipboard.content().isEmpty()) {
        s.status(QStringLiteral("Error! ClipBoard was empy"));
        return;
    }
    const Box b = boxOf(active);
    if (b == Box::None)
        pasteInserting(s);
    else
        pasteText(s, b, s.ui.clipboard.text());
}

} // namespace kavrel::clipboard
