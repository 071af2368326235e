/*
 * Tests the undo history: a snapshot of table and clipboard is recorded before a command changes
 * them, and choose() then swaps between the state before and the state after. Most tests run real
 * column and clipboard commands, which record through the session's own history, and compare table
 * images taken around them. Others call record() directly, or build a second history with two
 * levels. The last one repeats the undo and redo cycle on random tables, so the commands and the
 * history are tested together.
 */
#include "core/Session.h"
#include "core/TableObserver.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"
#include "support/SessionRig.h"
#include "support/StepFixtures.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;

namespace {

struct Fixture : test::StepsRig
{
    using StepsRig::StepsRig;
    // Puts the cursor in the dT row and selects step columns first to last from In down to the
    // last servo. The cursor column is given apart from the range and may lie outside it, as
    // happens in the random test.
    void select(int cursor, int first, int last)
    {
        s.grid.setCursor(StepTable::DtRow, cursor);
        s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), first, last);
    }
    QString caption() const { return s.undo.caption(); }
};

using Command = UndoHistory::Command;

// Every cell of the table, the cursor and the selection, exactly.
QString everything(const StepTable& g)
{
    // Cursor and selection are added because test::tableImage does not cover the selection: the
    // undo tests find equal images although undo changes what is selected.
    const auto& sel = g.selection();
    return g.rangeText(StepTable::HeaderRow, 0, g.rowCount() - 1, g.columnCount() - 1) +
           QStringLiteral("|%1,%2|%3,%4,%5,%6")
               .arg(g.cursorRow())
               .arg(g.cursorCol())
               .arg(sel.startRow)
               .arg(sel.endRow)
               .arg(sel.startCol)
               .arg(sel.endCol);
}

struct CountingObserver : TableObserver
{
    int notes = 0;
    void cellsChanged(int, int, int, int) override { ++notes; }
    void columnCountChanged(int, int) override { ++notes; }
    void rowCountChanged(int, int) override { ++notes; }
    void cursorChanged() override { ++notes; }
};

// Plain ints, so that an op fits a QTest int column and can be drawn with rng.bounded(6). A new
// entry needs a case in run and a higher bound in the random test.
enum Op
{
    Delete,
    Bkspace,
    Cut,
    Copy,
    PasteIns,
    PasteOvr
};

// Runs the user command itself. Recording happens inside the command, so the caption changes
// without a call to record here; a caller that must know whether anything was recorded asks
// canUndo().
void run(Fixture& f, int op)
{
    switch (op) {
    case Delete:
        columns::deleteSelectedCols(f.s);
        break;
    case Bkspace:
        columns::bkspaceColumn(f.s);
        break;
    case Cut:
        columns::cutColumns(f.s);
        break;
    case Copy:
        clipboard::copyCells(f.s);
        break;
    case PasteIns:
        clipboard::pasteInserting(f.s);
        break;
    case PasteOvr:
        clipboard::pasteOverwriting(f.s);
        break;
    }
}

} // namespace

class tst_UndoHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoAndRedoSwapTableAndClipboard_data();
    void undoAndRedoSwapTableAndClipboard();
    void recordingLeavesTheTableAlone_data();
    void recordingLeavesTheTableAlone();
    void stateFollowsRecordUndoRedoReset();
    void captions_data();
    void captions();
    void undoTakesBackChangesMadeSinceTheRecording();
    void aNewRecordingReplacesTheUndoneCommand();
    void undoGoesOffLineFirst();
    void resetForgetsTheSnapshot();
    void moreLevelsKeepOlderCommands();
    void randomCommandsUndoAndRedoExactly();
};

void tst_UndoHistory::undoAndRedoSwapTableAndClipboard_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("redoCaption");

    // One column as clipboard text, its cells parted by CR from the In row down: 2 for In, 55 for
    // dT, P in the tT place, then eight servo values.
    const QString column = u"2\r55\rP\r1\r2\r3\r4\r5\r6\r7\r8"_qs;
    QTest::newRow("delete") << int(Delete) << 2 << 2 << 3 << u"outside"_qs
                            << u"&Undo Grid Till Delete Cols."_qs
                            << u"&Redo Grid Till Delete Cols."_qs;
    // A refused command still records: the table may be the same before and after, yet the Undo
    // caption and later the Redo caption must appear.
    QTest::newRow("delete refused")
        << int(Delete) << 1 << 1 << 1 << u"outside"_qs << u"&Undo Grid Till Delete Cols."_qs
        << u"&Redo Grid Till Delete Cols."_qs;
    QTest::newRow("bkspace refused on step 1")
        << int(Bkspace) << 1 << 1 << 1 << u"outside"_qs << u"&Undo Grid Till Bkspace Cols."_qs
        << u"&Redo Grid Till Bkspace Cols."_qs;
    QTest::newRow("bkspace") << int(Bkspace) << 3 << 3 << 3 << u"outside"_qs
                             << u"&Undo Grid Till Bkspace Cols."_qs
                             << u"&Redo Grid Till Bkspace Cols."_qs;
    QTest::newRow("cut") << int(Cut) << 2 << 2 << 4 << u"outside"_qs
                         << u"&Undo Grid Till Cut Cols."_qs << u"&Redo Grid Till Cut Cols."_qs;
    QTest::newRow("cut with an empty clipboard")
        << int(Cut) << 2 << 2 << 4 << QString() << u"&Undo Grid Till Cut Cols."_qs
        << u"&Redo Grid Till Cut Cols."_qs;
    QTest::newRow("copy") << int(Copy) << 2 << 2 << 3 << u"outside"_qs
                          << u"&Undo Grid Till Copy Cells"_qs << u"&Redo Grid Till Copy Cells"_qs;
    QTest::newRow("paste inserting")
        << int(PasteIns) << 2 << 2 << 2 << column << u"&Undo Grid Till Paste Ins."_qs
        << u"&Redo Grid Till Paste Ins."_qs;
    QTest::newRow("paste overwriting")
        << int(PasteOvr) << 2 << 2 << 3 << column << u"&Undo Paste Overw. Grid"_qs
        << u"&Redo Paste Overw. Grid"_qs;
}

// Goes through undo, redo and undo again for one command. choose() does whichever of the two the
// caption offers, so the same call serves for the three steps.
void tst_UndoHistory::undoAndRedoSwapTableAndClipboard()
{
    QFETCH(int, op);
    QFETCH(int, cursor);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, clip);
    QFETCH(QString, undoCaption);
    QFETCH(QString, redoCaption);

    Fixture f(5);
    // Not called for an empty clip, so that the clipboard starts without text and hasText() can be
    // checked for false after the undo.
    if (!clip.isEmpty())
        f.fe.clipboard.setText(clip);
    f.select(cursor, first, last);
    const QString before = test::tableImage(f.s.grid);
    run(f, op);
    const QString after = test::tableImage(f.s.grid);
    const QString clipAfter = f.fe.clipboard.text();
    QCOMPARE(f.caption(), undoCaption);
    QVERIFY(f.s.undo.canUndo());

    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), before);
    QVERIFY(test::consistent(f.s.grid));
    QCOMPARE(f.fe.clipboard.text(), clip);
    QCOMPARE(f.fe.clipboard.hasText(), !clip.isEmpty());
    QCOMPARE(f.caption(), redoCaption);
    // Undo does not bring back the old selection: it selects steps 1 to 5 from In to the last
    // servo row, whichever columns were selected before.
    const auto& sel = f.s.grid.selection();
    QCOMPARE(sel.startRow, StepTable::InRow);
    QCOMPARE(sel.endRow, f.s.grid.lastServoRow());
    QCOMPARE(sel.startCol, 1);
    QCOMPARE(sel.endCol, 5);

    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), after);
    QCOMPARE(f.fe.clipboard.text(), clipAfter);
    QCOMPARE(f.caption(), undoCaption);

    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), before);
}

void tst_UndoHistory::recordingLeavesTheTableAlone_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("untidy");
    // PasteLink is in this list although run has no op for it; the test calls record directly and
    // needs no command to go with it.
    for (Command c :
         {Command::CutColumns, Command::DeleteColumns, Command::BkspaceColumn, Command::CopyCells,
          Command::PasteInserting, Command::PasteOverwriting, Command::PasteLink}) {
        const QByteArray name = QByteArray::number(int(c));
        QTest::newRow(name + " tidy") << int(c) << false;
        QTest::newRow(name + " untidy") << int(c) << true;
    }
}

void tst_UndoHistory::recordingLeavesTheTableAlone()
{
    // The snapshot parks the labels in its own copy: the table, its cursor
    // and selection, and the clipboard stay as they are, and the view is told
    // nothing. Undo still brings every label back.
    QFETCH(int, command);
    QFETCH(bool, untidy);
    Fixture f(5);
    f.fe.clipboard.setText(u"held"_qs);
    StepTable& g = f.s.grid;
    g.setCursor(StepTable::FirstServoRow + 2, 4);
    g.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 3, 2, 3);
    if (untidy) {
        // A label box emptied by hand leaves a bare CR; a dT typed in the
        // table leaves the times behind.
        g.setCell(StepTable::HeaderRow, 3, u"3\r"_qs);
        // Written without recomputing the times, so tT is out of date from step 2 on.
        g.setCell(StepTable::DtRow, 2, u"99"_qs);
        g.setCell(StepTable::HeaderRow, 4, StepTable::headerText(4, u"two words"_qs));
    }
    const QString before = everything(g);
    // What Undo gives back: these steps, their times brought up to date.
    StepTable timed = g;
    timed.recomputeTotalTimes();
    const QString image = test::tableImage(timed);
    CountingObserver view;
    g.setObserver(&view);
    QSignalSpy changes(&f.s.undo, &UndoHistory::changed);

    f.s.undo.record(Command(command));
    QCOMPARE(view.notes, 0);
    QCOMPARE(everything(g), before);
    QCOMPARE(f.fe.clipboard.text(), u"held"_qs);
    QCOMPARE(changes.count(), 1);

    g.setObserver(nullptr);
    // deleteCol records nothing, unlike deleteSelectedCols, so the snapshot taken above is the one
    // that gets undone.
    columns::deleteCol(f.s);
    f.s.undo.choose();
    QCOMPARE(test::tableImage(g), image);
    QCOMPARE(g.label(1), u"L1"_qs);
    QCOMPARE(g.label(4), untidy ? u"two words"_qs : QString());
    QCOMPARE(g.label(5), u"L5"_qs);
}

void tst_UndoHistory::stateFollowsRecordUndoRedoReset()
{
    // What the Undo item shows, read each time the history says it changed.
    Fixture f(3);
    QStringList shown;
    // Caption and canUndo() are read inside the slot, so the history must have its new state in
    // place before it emits changed.
    QObject::connect(&f.s.undo, &UndoHistory::changed, [&] {
        shown << f.s.undo.caption() + (f.s.undo.canUndo() ? u" (on)"_qs : u" (off)"_qs);
    });
    // The caption of a new history has no mnemonic; after a reset it reads "Can't &Undo".
    QCOMPARE(f.caption(), u"Can't Undo"_qs);
    QVERIFY(!f.s.undo.canUndo());

    f.select(2, 2, 2);
    columns::deleteSelectedCols(f.s);
    f.s.undo.choose();
    f.s.undo.choose();
    f.s.undo.reset();
    f.s.undo.choose(); // a stray shortcut: nothing to do, nothing to say
    // Four entries, for record, undo, redo and reset; the last choose() emits nothing.
    QCOMPARE(shown,
             (QStringList{u"&Undo Grid Till Delete Cols. (on)"_qs,
                          u"&Redo Grid Till Delete Cols. (on)"_qs,
                          u"&Undo Grid Till Delete Cols. (on)"_qs, u"Can't &Undo (off)"_qs}));
}

void tst_UndoHistory::captions_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("redoCaption");
    QTest::newRow("cut") << int(Command::CutColumns) << u"&Undo Grid Till Cut Cols."_qs
                         << u"&Redo Grid Till Cut Cols."_qs;
    QTest::newRow("delete") << int(Command::DeleteColumns) << u"&Undo Grid Till Delete Cols."_qs
                            << u"&Redo Grid Till Delete Cols."_qs;
    QTest::newRow("bkspace") << int(Command::BkspaceColumn) << u"&Undo Grid Till Bkspace Cols."_qs
                             << u"&Redo Grid Till Bkspace Cols."_qs;
    QTest::newRow("copy") << int(Command::CopyCells) << u"&Undo Grid Till Copy Cells"_qs
                          << u"&Redo Grid Till Copy Cells"_qs;
    QTest::newRow("paste inserting")
        << int(Command::PasteInserting) << u"&Undo Grid Till Paste Ins."_qs
        << u"&Redo Grid Till Paste Ins."_qs;
    // The one pair of captions without "Grid Till", so the texts cannot be built from a common
    // prefix.
    QTest::newRow("paste overwriting")
        << int(Command::PasteOverwriting) << u"&Undo Paste Overw. Grid"_qs
        << u"&Redo Paste Overw. Grid"_qs;
    QTest::newRow("paste link") << int(Command::PasteLink) << u"&Undo Grid Till Paste Link"_qs
                                << u"&Redo Grid Till Paste Link"_qs;
}

void tst_UndoHistory::captions()
{
    QFETCH(int, command);
    QFETCH(QString, undoCaption);
    QFETCH(QString, redoCaption);
    Fixture f(2);
    f.s.undo.record(Command(command));
    QCOMPARE(f.caption(), undoCaption);
    f.s.undo.choose();
    QCOMPARE(f.caption(), redoCaption);
    f.s.undo.choose();
    QCOMPARE(f.caption(), undoCaption);
}

void tst_UndoHistory::undoTakesBackChangesMadeSinceTheRecording()
{
    // Copy, then a typed change and an inserted step: Undo goes back to the
    // moment of the copy, Redo brings both changes back.
    Fixture f(4);
    f.fe.clipboard.setText(u"older"_qs);
    f.select(2, 2, 2);
    const QString before = test::tableImage(f.s.grid);
    clipboard::copyCells(f.s);
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 3, u"77"_qs);
    f.select(1, 1, 1);
    columns::insertColumn(f.s);
    const QString changed = test::tableImage(f.s.grid);
    QCOMPARE(f.caption(), u"&Undo Grid Till Copy Cells"_qs); // Insert records nothing

    // Undo has to save the present table before it restores the old one. Otherwise redo could give
    // back just the state right after the copy, without the 77 and the inserted step.
    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), before);
    QCOMPARE(f.fe.clipboard.text(), u"older"_qs);
    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), changed);
}

void tst_UndoHistory::aNewRecordingReplacesTheUndoneCommand()
{
    // Delete, Undo, then Copy: the deletion can no longer be redone, and Undo
    // goes back to the moment of the copy.
    Fixture f(4);
    f.select(2, 2, 3);
    columns::deleteSelectedCols(f.s);
    f.s.undo.choose();
    // The 77 tells the two snapshots apart: the deletion's was taken before it, the copy's after
    // it. A table without 77 after the undo would mean that the older snapshot was used.
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 4, u"77"_qs);
    const QString atCopy = test::tableImage(f.s.grid);
    f.select(1, 1, 1);
    clipboard::copyCells(f.s);
    QCOMPARE(f.caption(), u"&Undo Grid Till Copy Cells"_qs);
    columns::deleteCol(f.s);
    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.s.grid), atCopy);
    QCOMPARE(f.caption(), u"&Redo Grid Till Copy Cells"_qs);
}

void tst_UndoHistory::undoGoesOffLineFirst()
{
    Fixture f(5);
    f.robot.onLine = true;
    // Deletes the last two of five steps while on line, with the current column on one of them.
    // The deletion leaves the robot on line; it is the undo that goes off line.
    f.select(5, 4, 5);
    f.s.currentColumn = 5;
    columns::deleteSelectedCols(f.s);
    QVERIFY(f.robot.onLine);
    f.s.currentColumn = 3; // where a walk would leave the robot
    f.s.undo.choose();
    QVERIFY(!f.robot.onLine);
    QCOMPARE(f.s.grid.stepCount(), 5);
    // The current column stays at 3 although step 5 exists again: undo restores the table, not the
    // robot's position.
    QCOMPARE(f.s.currentColumn, 3);
}

void tst_UndoHistory::resetForgetsTheSnapshot()
{
    Fixture f(3);
    f.select(2, 2, 2);
    columns::deleteSelectedCols(f.s);
    f.s.undo.reset();
    QCOMPARE(f.caption(), u"Can't &Undo"_qs);
    QVERIFY(!f.s.undo.canUndo());
    const QString now = test::tableImage(f.s.grid);
    f.s.undo.choose(); // a stray call, e.g. from a shortcut
    QCOMPARE(test::tableImage(f.s.grid), now);
    QCOMPARE(f.caption(), u"Can't &Undo"_qs);
}

void tst_UndoHistory::moreLevelsKeepOlderCommands()
{
    // The same history with two levels: both deletions come back one after
    // the other, redo brings them back in order, and a third recording pushes
    // out the oldest.
    Fixture f(6);
    // A separate history over the same session. deleteCol does not record, so the test calls
    // record by hand and the session's own history takes no part.
    UndoHistory history(f.s, 2);
    QStringList stages{test::tableImage(f.s.grid)};
    for (int i = 0; i < 2; ++i) {
        // Recorded before the deletion, because the snapshot must hold the table as it was. The
        // three stages have 6, 5 and 4 steps.
        history.record(Command::DeleteColumns);
        f.select(2, 2, 2);
        columns::deleteCol(f.s);
        stages << test::tableImage(f.s.grid);
    }
    QCOMPARE(history.caption(), u"&Undo Grid Till Delete Cols."_qs);
    history.undo();
    QCOMPARE(test::tableImage(f.s.grid), stages[1]);
    history.undo();
    QCOMPARE(test::tableImage(f.s.grid), stages[0]);
    QVERIFY(history.canRedo());
    // With nothing left to undo, the caption changes over to redo.
    QCOMPARE(history.caption(), u"&Redo Grid Till Delete Cols."_qs);
    history.undo(); // nothing older
    QCOMPARE(test::tableImage(f.s.grid), stages[0]);
    history.redo();
    history.redo();
    QCOMPARE(test::tableImage(f.s.grid), stages[2]);
    QVERIFY(!history.canRedo());

    // With two levels, the copy pushes out the first deletion and leaves the second one below it.
    // The first undo takes back the copy, with the table still at four steps; the next returns to
    // five, which is stages[1].
    history.record(Command::CopyCells);
    history.undo();
    history.undo();
    QCOMPARE(test::tableImage(f.s.grid), stages[1]);
    history.undo(); // the first deletion has gone
    QCOMPARE(test::tableImage(f.s.grid), stages[1]);
}

void tst_UndoHistory::randomCommandsUndoAndRedoExactly()
{
    // Random tables of one to three units and random commands on them:
    // Undo gives back the table and the clipboard as they were before the
    // command, Redo as they were after it, and Undo again the first state.
    QRandomGenerator rng(20261220);
    // "12.5" and "031" would expose a snapshot that passed cells through whole numbers instead of
    // keeping their text.
    const QStringList cells = {u"0"_qs, u"7"_qs, u"127"_qs, u"255"_qs, u"12.5"_qs, u"031"_qs};
    for (int round = 0; round < 30; ++round) {
        Fixture f(rng.bounded(1, 12), rng.bounded(1, 4));
        StepTable& g = f.s.grid;
        for (int c = 1; c <= g.stepCount(); ++c) {
            // bounded(3) is 0 about one time in three, so roughly a third of the steps get the
            // label; its accented letter brings in text beyond ASCII.
            g.setCell(StepTable::HeaderRow, c,
                      StepTable::headerText(c, rng.bounded(3) ? QString() : u"pose \u00e9"_qs));
            g.setCell(StepTable::DtRow, c, QString::number(rng.bounded(1, 300)));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, cells[rng.bounded(static_cast<int>(cells.size()))]);
        }
        // Undo hands back recomputed times, so the table must start with correct ones or the
        // images would differ for that reason alone.
        g.recomputeTotalTimes();
        for (int k = 0; k < 8; ++k) {
            const int steps = g.stepCount();
            // The upper bound is excluded: with five steps both ends lie in 1 to 6, so the
            // selection may take in the trailing column 6. last is drawn from first upwards, which
            // keeps the range in order.
            const int first = rng.bounded(1, steps + 2);
            const int last = rng.bounded(first, steps + 2);
            // The cursor on a step: on the trailing column the dT box would
            // write into it after Copy Cells, which no snapshot holds.
            f.select(std::min(rng.bounded(first, last + 1), steps), first, last);
            const int op = rng.bounded(6);
            // About half of the pastes get a fresh column copied from this table; the others use
            // whatever the clipboard holds from earlier commands.
            if ((op == PasteIns || op == PasteOvr) && rng.bounded(2)) {
                const int c = rng.bounded(1, steps + 1);
                f.fe.clipboard.setText(
                    g.rangeTextWithLabels(StepTable::InRow, c, g.lastServoRow(), c));
            }
            // Cleared so that canUndo() below speaks for this command and not for an earlier one;
            // a command that recorded nothing is then skipped.
            f.s.undo.reset();
            const QString before = test::tableImage(g);
            const QString clipBefore = f.fe.clipboard.text();
            run(f, op);
            if (!f.s.undo.canUndo())
                continue;
            const QString after = test::tableImage(g);
            const QString clipAfter = f.fe.clipboard.text();
            f.s.undo.choose();
            QCOMPARE(test::tableImage(g), before);
            QCOMPARE(f.fe.clipboard.text(), clipBefore);
            f.s.undo.choose();
            QCOMPARE(test::tableImage(g), after);
            QCOMPARE(f.fe.clipboard.text(), clipAfter);
            // About half of the time the table is left undone, so the next command starts
            // sometimes from an undone state and sometimes from a redone one.
            if (rng.bounded(2)) {
                f.s.undo.choose();
                QCOMPARE(test::tableImage(g), before);
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_UndoHistory)
#include "tst_undohistory.moc"
