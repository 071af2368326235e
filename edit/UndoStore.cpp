#include "edit/UndoStore.h"

#include "core/Session.h"
#include "core/StepBoxes.h"

namespace kavrel::undo {

namespace {

void showState(Session& s)
{
    s.ui.controls.setCaption(Control::mnuUndo, s.undo.caption);
    s.ui.controls.setEnabled(Control::mnuUndo, s.undo.ready);
}

// An empty snapshot text means the clipboard held nothing: it is emptied
// rather than given an empty text, so that a later paste says so.
void putOnClipboard(Session& s, const QString& text)
{
    s.ui.clipboard.clear();
    if (!text.isEmpty())
        s.ui.clipboard.setText(text);
}

} // namespace

void recordUndo(Session& s, const QString& caption, Rows rows)
{
    SequenceGrid& g = s.grid;
    TableUpdate batch(g);
    UndoSnapshot& u = s.undo;
    u.clipboardText = s.ui.clipboard.text();
    const TextTable::Selection keep = g.selection();
    u.caption = caption;
    u.ready = true;
    showState(s);
    const int c = g.columnCount();
    const int n = g.lastServoRow();
    g.headToCol3(1, c - 2);
    u.columnCount = c;
    u.tableText = c > 2 ? g.rangeText(SequenceGrid::InRow, 1, n, c - 2) : QString();
    if (rows == Rows::Keep)
        g.setSelection(keep);
    else
        g.setSelection(SequenceGrid::InRow, n, keep.startCol, keep.endCol);
}

QString flippedCaption(const QString& caption)
{
    static const QString undoTill = QStringLiteral("&Undo Grid Till");
    static const QString redoTill = QStringLiteral("&Redo Grid Till");
    const qsizetype redoAt = caption.indexOf(QStringLiteral("&Redo"));
    if (redoAt >= 0 && caption.startsWith(redoTill))
        return undoTill + caption.mid(redoAt + 15);
    if (caption.startsWith(undoTill))
        return redoTill + caption.mid(15);
    // Captions that do not name a "Grid Till" operation ("&Undo Paste Overw.
    // Grid") swap the verb only.
    if (caption.startsWith(QStringLiteral("&Undo ")))
        return QStringLiteral("&Redo ") + caption.mid(6);
    if (caption.startsWith(QStringLiteral("&Redo ")))
        return QStringLiteral("&Undo ") + caption.mid(6);
    return caption;
}

void undoClicked(Session& s)
{
    UndoSnapshot& u = s.undo;
    if (!u.ready || u.columnCount < 3)
        return;
    SequenceGrid& g = s.grid;
    const int n = g.lastServoRow();

    u.caption = flippedCaption(u.caption);
    showState(s);

    QString present;
    int presentCount = 0;
    {
        TableUpdate batch(g);
        presentCount = g.columnCount();
        g.headToCol3(1, presentCount - 2);
        present = g.rangeText(SequenceGrid::InRow, 1, n, presentCount - 2);
    }

    const QString clip = s.ui.clipboard.text();
    putOnClipboard(s, u.clipboardText);
    u.clipboardText = clip;

    // The robot goes home before the table changes under it.
    if (s.isOnLine())
        s.link->selectOffLine();

    {
        TableUpdate batch(g);
        const int c = u.columnCount;
        g.setColumnCount(c - 1);
        g.setColumnCount(c);
        g.setRangeText(SequenceGrid::InRow, 1, n, c - 2, u.tableText);
        g.col3ToHead(1, c - 2);
        g.setSelection(SequenceGrid::InRow, n, 1, c - 2);
        // The robot's step must still exist; Off Line it is only a number.
        if (s.currentColumn > c - 2)
            s.currentColumn = c - 2;
    }
    stepboxes::colChanged(s);
    g.timeCalc();

    u.tableText = std::move(present);
    u.columnCount = presentCount;
}

void editMenuOpened(Session& s, bool ddeAutomatic)
{
    ControlStates& ui = s.ui.controls;
    ui.setEnabled(Control::cmdEndDDE, ddeAutomatic);
    ui.setEnabled(Control::mnuPasteLink, false);
    if (s.ui.clipboard.hasLinkInfo() && s.ui.clipboard.hasText())
        ui.setEnabled(Control::mnuPasteLink, true);
}

} // namespace kavrel::undo
