#include "edit/UndoStore.h"

#include "core/Session.h"
#include "core/StepBoxes.h"

#include <algorithm>

namespace kavrel::undo {

namespace {

void showState(Session& s)
{
    s.state.setUndo(s.undo.caption, s.undo.ready);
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
    StepTable& g = s.grid;
    TableUpdate batch(g);
    UndoSnapshot& u = s.undo;
    u.clipboardText = s.ui.clipboard.text();
    const TextTable::Selection keep = g.selection();
    u.caption = caption;
    u.ready = true;
    showState(s);
    const int c = g.columnCount();
    const int n = g.lastServoRow();
    g.parkLabels(1, c - 2);
    u.columnCount = c;
    u.tableText.columns = g.columnsCopy(1, c - 2);
    u.tableText.clean = !g.rowsHoldSeparators(StepTable::InRow, n);
    if (rows == Rows::Keep)
        g.setSelection(keep);
    else
        g.setSelection(StepTable::InRow, n, keep.startCol, keep.endCol);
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
    StepTable& g = s.grid;
    const int n = g.lastServoRow();

    u.caption = flippedCaption(u.caption);
    showState(s);

    int presentCount = 0;
    {
        TableUpdate batch(g);
        presentCount = g.columnCount();
        g.parkLabels(1, presentCount - 2);
    }
    // Going Off Line moves the robot from the table's poses, so the present
    // steps are taken as they stand now; otherwise they are taken below, by
    // exchanging them with the snapshot's.
    const bool onLine = s.isOnLine();
    UndoTable present;
    if (onLine) {
        present.columns = g.columnsCopy(1, presentCount - 2);
        present.clean = !g.rowsHoldSeparators(StepTable::InRow, n);
    }

    const QString clip = s.ui.clipboard.text();
    putOnClipboard(s, u.clipboardText);
    u.clipboardText = clip;

    // The robot goes home before the table changes under it.
    if (onLine)
        s.robot->selectOffLine();

    {
        TableUpdate batch(g);
        const int c = u.columnCount;
        if (!g.rowsHoldSeparators(StepTable::InRow, n) && u.tableText.clean &&
            u.tableText.rowCount() == g.rowCount()) {
            // The columns change places with the snapshot's, which is what
            // writing the snapshot's text over them gives. Steps past the
            // snapshot's last are taken out before the table shrinks.
            const int kept = std::max(std::min(presentCount - 2, c - 2), 0);
            std::vector<TextTable::Column> tail;
            if (!onLine && presentCount - 2 > kept) {
                tail.assign(static_cast<std::size_t>(presentCount - 2 - kept),
                            TextTable::Column(static_cast<std::size_t>(g.rowCount())));
                g.swapColumnRows(StepTable::InRow, n, kept + 1, tail);
            }
            g.setColumnCount(c - 1);
            g.setColumnCount(c);
            std::vector<TextTable::Column> incoming = std::move(u.tableText.columns);
            g.swapColumnRows(StepTable::InRow, n, 1, incoming);
            if (!onLine) {
                incoming.resize(static_cast<std::size_t>(kept));
                for (auto& col : tail)
                    incoming.push_back(std::move(col));
                present.columns = std::move(incoming);
                present.clean = true;
            }
        } else {
            if (!onLine) {
                present.columns = g.columnsCopy(1, presentCount - 2);
                present.clean = !g.rowsHoldSeparators(StepTable::InRow, n);
            }
            const QString text = u.tableText.text();
            g.setColumnCount(c - 1);
            g.setColumnCount(c);
            g.setRangeText(StepTable::InRow, 1, n, c - 2, text);
        }
        u.tableText = std::move(present);
        g.restoreLabels(1, c - 2);
        g.setSelection(StepTable::InRow, n, 1, c - 2);
        // The robot's step must still exist; Off Line it is only a number.
        if (s.currentColumn > c - 2)
            s.currentColumn = c - 2;
    }
    stepboxes::colChanged(s);
    g.recomputeTotalTimes();

    u.columnCount = presentCount;
}

} // namespace kavrel::undo
