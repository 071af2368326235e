/*
 * Checks that one undo slot holds both directions: undo::undoClicked puts back the recorded table
 * and clipboard and keeps the replaced state, so the next click is the redo. The data-driven test
 * runs an edit through run(), then clicks three times and compares table images, clipboard text
 * and caption after the clicks. The other tests cover unrecorded changes made after a recording, a
 * robot that is on line, a forgotten snapshot and the caption text alone. An edit has to come
 * before the first click, since it makes the recording.
 */
#include "core/DataFile.h"
#include "core/Session.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"
#include "edit/UndoStore.h"
#include "support/SessionRig.h"
#include "support/StepFixtures.h"

#include <QTest>

using namespace kavrel;

namespace {

// Inherits the rig's constructors, so Fixture f(5) starts with a table of five steps.
struct Fixture : test::StepsRig
{
    using StepsRig::StepsRig;
    // Selects whole steps from row 1 down to the last servo row, leaving out row 0. The cursor
    // column is given separately from the selected range because the edits run here may depend on
    // either.
    void select(int cursor, int first, int last)
    {
        s.grid.setCursor(2, cursor);
        s.grid.setSelection(1, s.grid.lastServoRow(), first, last);
    }
    QString caption() const { return s.state.undoCaption(); }
};

// Unscoped and cast to int in the data rows, because the "op" column is declared as int and QFETCH
// must ask for the same type.
enum Op
{
    Delete,
    Bkspace,
    Cut,
    Copy,
    PasteIns,
    PasteOvr
};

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

// The tests that need a session build their own Fixture, so no recording carries over from one to
// the next and they can run in any order.
class tst_UndoStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoAndRedoSwapTableAndClipboard_data();
    void undoAndRedoSwapTableAndClipboard();
    void undoTakesBackChangesMadeSinceTheRecording();
    void undoGoesOffLineFirst();
    void resetForgetsTheSnapshot();
    void captionFlip_data();
    void captionFlip();
};

void tst_UndoStore::undoAndRedoSwapTableAndClipboard_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("redoCaption");

    // One column of cells from row 1 down: eleven pieces parted by carriage returns, with no tab,
    // so the text is one step wide.
    const QString column = u"2\r55\rP\r1\r2\r3\r4\r5\r6\r7\r8"_qs;
    QTest::newRow("delete") << int(Delete) << 2 << 2 << 3 << u"outside"_qs
                            << u"&Undo Grid Till Delete Cols."_qs
                            << u"&Redo Grid Till Delete Cols."_qs;
    // A refused edit must still leave a recording: this row goes through the same canUndo() and
    // caption checks as an edit that succeeds.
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
    // The null text leaves the clipboard unset before the cut, so undo has to bring back an empty
    // clipboard and not just an older text.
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

void tst_UndoStore::undoAndRedoSwapTableAndClipboard()
{
    QFETCH(int, op);
    QFETCH(int, cursor);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, clip);
    QFETCH(QString, undoCaption);
    QFETCH(QString, redoCaption);

    Fixture f(5);
    // Skipped for an empty clip so that the clipboard stays untouched, not filled with an empty
    // text.
    if (!clip.isEmpty())
        f.fe.clipboard.setText(clip);
    f.select(cursor, first, last);
    const QString before = test::tableImage(f.s.grid);
    run(f, op);
    const QString after = test::tableImage(f.s.grid);
    // Kept for the redo check, since the first undo replaces the clipboard text.
    const QString clipAfter = f.fe.clipboard.text();
    QCOMPARE(f.caption(), undoCaption);
    QVERIFY(f.s.state.canUndo());

    undo::undoClicked(f.s);
    QCOMPARE(test::tableImage(f.s.grid), before);
    QVERIFY(test::consistent(f.s.grid));
    QCOMPARE(f.fe.clipboard.text(), clip);
    // Comparing texts cannot tell an empty clipboard from one holding an empty text, so hasText()
    // is checked as well.
    QCOMPARE(f.fe.clipboard.hasText(), !clip.isEmpty());
    QCOMPARE(f.caption(), redoCaption);
    // Undo leaves the whole sequence selected, steps 1 to 5 here, whatever was selected for the
    // edit; the "delete" row, for example, had selected 2 to 3.
    const auto& sel = f.s.grid.selection();
    QCOMPARE(sel.startRow, 1);
    QCOMPARE(sel.endRow, f.s.grid.lastServoRow());
    QCOMPARE(sel.startCol, 1);
    QCOMPARE(sel.endCol, 5);

    undo::undoClicked(f.s);
    QCOMPARE(test::tableImage(f.s.grid), after);
    QCOMPARE(f.fe.clipboard.text(), clipAfter);
    QCOMPARE(f.caption(), undoCaption);

    // A third click shows that the redo stored the earlier state again, so the swap can go on
    // indefinitely.
    undo::undoClicked(f.s);
    QCOMPARE(test::tableImage(f.s.grid), before);
}

void tst_UndoStore::undoTakesBackChangesMadeSinceTheRecording()
{
    // Copy, then a typed change and an inserted step: Undo goes back to the
    // moment of the copy, Redo brings both changes back.
    Fixture f(4);
    f.fe.clipboard.setText(u"older"_qs);
    f.select(2, 2, 2);
    const QString before = test::tableImage(f.s.grid);
    clipboard::copyCells(f.s);
    // Written straight into the grid, so the recording made by the copy stays the latest one.
    f.s.grid.setCell(5, 3, u"77"_qs);
    f.select(1, 1, 1);
    columns::insertColumn(f.s);
    const QString changed = test::tableImage(f.s.grid);
    QCOMPARE(f.caption(), u"&Undo Grid Till Copy Cells"_qs); // Insert records nothing

    undo::undoClicked(f.s);
    QCOMPARE(test::tableImage(f.s.grid), before);
    // The copy had replaced this text, so finding it again shows that the clipboard goes back
    // together with the table.
    QCOMPARE(f.fe.clipboard.text(), u"older"_qs);
    undo::undoClicked(f.s);
    QCOMPARE(test::tableImage(f.s.grid), changed);
}

void tst_UndoStore::undoGoesOffLineFirst()
{
    Fixture f(5);
    f.robot.onLine = true;
    f.select(5, 4, 5);
    f.s.currentColumn = 5;
    columns::deleteSelectedCols(f.s);
    // Shows that the delete itself keeps the robot on line; otherwise the check after the undo
    // could pass without undo doing anything.
    QVERIFY(f.robot.onLine);
    f.s.currentColumn = 3; // where a walk would leave the robot
    undo::undoClicked(f.s);
    QVERIFY(!f.robot.onLine);
    QCOMPARE(f.s.grid.stepCount(), 5);
    // Undo brings back the two deleted steps, from 3 to 5, but must leave the current column at 3
    // and not return to the 5 it had before the delete.
    QCOMPARE(f.s.currentColumn, 3);
}

void tst_UndoStore::resetForgetsTheSnapshot()
{
    Fixture f(3);
    f.select(2, 2, 2);
    columns::deleteSelectedCols(f.s);
    datafile::resetUndo(f.s);
    QCOMPARE(f.caption(), u"Can't &Undo"_qs);
    QVERIFY(!f.s.state.canUndo());
    // Taken after the reset, so the comparison shows that a click without a snapshot leaves the
    // shortened table alone.
    const QString now = test::tableImage(f.s.grid);
    undo::undoClicked(f.s); // a stray call, e.g. from a shortcut
    QCOMPARE(test::tableImage(f.s.grid), now);
    QCOMPARE(f.caption(), u"Can't &Undo"_qs);
}

// Rows go both ways because the same function serves undo and redo; only the first word changes,
// and captions without "Till" must flip too.
void tst_UndoStore::captionFlip_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("flipped");
    QTest::newRow("undo delete") << u"&Undo Grid Till Delete Cols."_qs
                                 << u"&Redo Grid Till Delete Cols."_qs;
    QTest::newRow("redo delete") << u"&Redo Grid Till Delete Cols."_qs
                                 << u"&Undo Grid Till Delete Cols."_qs;
    QTest::newRow("paste link") << u"&Undo Grid Till Paste Link"_qs
                                << u"&Redo Grid Till Paste Link"_qs;
    QTest::newRow("paste overwriting")
        << u"&Undo Paste Overw. Grid"_qs << u"&Redo Paste Overw. Grid"_qs;
    QTest::newRow("paste overwriting redone")
        << u"&Redo Paste Overw. Grid"_qs << u"&Undo Paste Overw. Grid"_qs;
}

void tst_UndoStore::captionFlip()
{
    QFETCH(QString, caption);
    QFETCH(QString, flipped);
    QCOMPARE(undo::flippedCaption(caption), flipped);
}

// Runs without a GUI application object, so the tests need no display; the .moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_UndoStore)
#include "tst_undostore.moc"
