/*
 * Runs the clipboard commands on a table session held in memory and checks what they leave behind:
 * cells, cursor, clipboard, status text, messages and undo. A typical test builds a Fixture, fills
 * the clipboard, selects a range, calls a command and compares. The tables of cases feed the tests
 * of the same name, which fetch their values by column name. Two further tests draw random cases
 * from fixed seeds, so a failing case comes back on the next run. Undo and redo share one call,
 * choose(), so calling it twice returns to the state after the command.
 */
#include "core/CopiedCells.h"
#include "core/KeyCodes.h"
#include "core/Session.h"
#include "edit/CellEntry.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"
#include "support/SessionRig.h"
#include "support/StepFixtures.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kavrel;

namespace {

// Adds a one-call selection to the shared rig, whose session `s` holds the table and whose `fe`
// holds the clipboard, boxes, status text and messages that the tests read.
struct Fixture : test::StepsRig
{
    using StepsRig::StepsRig;
    // With the default rows the selection runs from row 1 to the last servo row, which is what a
    // whole-column command needs; any negative r2 means that last row.
    void select(int cursor, int first, int last, int r1 = 1, int r2 = -1)
    {
        s.grid.setCursor(r1, cursor);
        s.grid.setSelection(r1, r2 < 0 ? s.grid.lastServoRow() : r2, first, last);
        // The cursor may stand on the trailing column but the current step may not: with 3 steps,
        // a cursor on column 4 gives current column 3.
        s.currentColumn = std::min(cursor, s.grid.stepCount());
    }
    StepTable& g() { return s.grid; }
};

// One whole column of a one-unit table: In, dT, label, eight servos.
QString column(const QString& in, const QString& dt, const QString& label, const QString& servo)
{
    // Three lines and eight servos make 11 lines with 10 CRs between them and none at the end.
    // Rows 1 to 11 of a one-unit table match this exactly; one CR more would count as a twelfth
    // row.
    QStringList lines{in, dt, label};
    for (int i = 0; i < 8; ++i)
        lines << servo;
    return lines.join(u'\r');
}

// Cells of every kind a step table may hold, as loaded from a file or typed:
// empty, spaces, numbers out of range or not numbers, separators and line
// feeds, Latin-1 and wider characters.
QString oddCell(QRandomGenerator& rng)
{
    // Each kind is equally likely. The cast below picks the int overload of bounded().
    static const QStringList kinds = {QString(),    u" "_qs,          u" 7 "_qs,  u"12"_qs,
                                      u"300"_qs,    u"-5"_qs,         u"1.5"_qs,  u"x"_qs,
                                      u"a\tb"_qs,   u"c\rd"_qs,       u"l\nf"_qs, u"caf\u00e9"_qs,
                                      u"\u03a9"_qs, u"\U0001F600"_qs, u"\r"_qs,   u"2"_qs};
    return kinds[rng.bounded(static_cast<int>(kinds.size()))];
}

// Steps with odd cells here and there (`separators`: some holding a TAB or
// a CR, in a cell or a label), the same for the same seed.
void fillOdd(Fixture& f, quint32 seed, bool separators)
{
    // The bounds of the draws depend on the table's size, so two fixtures get the same cells only
    // if they have the same steps and units as well as the same seed.
    QRandomGenerator rng(seed);
    StepTable& g = f.g();
    const int steps = g.stepCount();
    for (int k = rng.bounded(2, 12); k > 0; --k) {
        // The upper bound of bounded() is exclusive, hence the + 1 here and below. Columns stop at
        // the last step, which keeps the trailing column empty.
        const int r = rng.bounded(StepTable::InRow, g.lastServoRow() + 1);
        const int c = rng.bounded(1, steps + 1);
        QString text = oddCell(rng);
        // The separators are removed after the draw, so the random sequence is the same with or
        // without them: "c\rd" becomes "cd" and a lone CR becomes empty text.
        if (!separators)
            text.remove(u'\t').remove(u'\r');
        // Total times are calculated, not entered, so a draw on the tT row changes the step's
        // label instead. The label lives in the header cell after the step number and a CR.
        if (r == StepTable::TtRow)
            g.setCell(StepTable::HeaderRow, c, StepTable::headerText(c, text));
        else
            g.setCell(r, c, text);
    }
    // The loop may have replaced dT cells, and the tT row has to follow them before a test uses
    // the table.
    g.recomputeTotalTimes();
}

// What a user sees and what the commands leave behind.
QString sessionImage(Fixture& f)
{
    // The parts are joined without escaping, so the result is good only for comparing two
    // sessions, not for taking apart. The clipboard is left out because the sessions compared hold
    // it in different forms, copied cells against plain text.
    const StepTable& g = f.g();
    QString out =
        test::tableImage(g) + u'#' + g.rangeText(0, 0, g.rowCount() - 1, g.columnCount() - 1) +
        u'#' + QString::number(g.cursorRow()) + u',' + QString::number(g.cursorCol()) + u'#' +
        QString::number(g.selection().startRow) + u',' + QString::number(g.selection().endRow) +
        u',' + QString::number(g.selection().startCol) + u',' +
        QString::number(g.selection().endCol) + u'#' + QString::number(f.s.currentColumn) + u'#' +
        f.fe.statusText + u'#' + f.s.undo.caption();
    // Messages pile up over the session's life, so their number and order count in the comparison
    // too.
    for (const auto& m : f.fe.messages)
        out += u'#' + m.title + u':' + m.text;
    return out;
}

} // namespace

// Qt Test calls the private slots as tests, in the order declared; a slot ending in _data only
// supplies the rows for the test it is named after.
class tst_ClipboardOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutThenPasteInsertingRoundTrip();
    void pasteInsertingRefusals_data();
    void pasteInsertingRefusals();
    void pastedColumnsAreChecked_data();
    void pastedColumnsAreChecked();
    void pastedTextThatIsNotANumber();
    void pasteOverwriting_data();
    void pasteOverwriting();
    void copyCells_data();
    void copyCells();
    void textBoxCommands();
    void anyClipboardTextLeavesAConsistentTable();
    void ownCopiedCellsPasteAsTheirText();
    void copyCellsMakesNoTextUntilItIsRead();
    void editsAfterACopyLeaveTheCopiedCells();
};

// The ids follow the original steps, not their new positions. Cutting 2 and 3 from 1 to 5 leaves
// 1, 4, 5; pasting before the first gives 2, 3, 1, 4, 5.
void tst_ClipboardOps::cutThenPasteInsertingRoundTrip()
{
    Fixture f(5);
    // The rig labels only the odd steps here, so step 2 gets a label by hand to show that a label
    // travels with its step.
    f.g().setCell(StepTable::HeaderRow, 2, u"2\rtwo"_qs);
    f.select(2, 2, 3);
    columns::cutColumns(f.s);
    f.select(1, 1, 1);
    clipboard::pasteInserting(f.s);
    QCOMPARE(test::stepIds(f.g()),
             (QStringList{u"2:two"_qs, u"3:L3"_qs, u"1:L1"_qs, u"4:"_qs, u"5:L5"_qs}));
    QVERIFY(test::consistent(f.g()));
    // The cursor ends on the step it was on before the paste: two columns went in at column 1, so
    // that step is now column 3.
    QCOMPARE(f.g().cursorCol(), 3);
    QCOMPARE(f.g().cursorRow(), StepTable::InRow);
    QCOMPARE(f.s.currentColumn, 3);
    QCOMPARE(f.fe.statusText, u"New cols number 1 to 2 inserted."_qs);
    QCOMPARE(f.s.undo.caption(), u"&Undo Grid Till Paste Ins."_qs);
    QVERIFY(f.fe.messages.isEmpty());
}

void tst_ClipboardOps::pasteInsertingRefusals_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("status");
    // A clip with the right 11 lines; the rows below spoil it in one way at a time.
    const QString whole = column(u"2"_qs, u"10"_qs, QString(), u"100"_qs);
    // The null string tells the test to leave the clipboard unset.
    QTest::newRow("empty clipboard") << QString() << u"Error! ClipBoard was empy"_qs;
    QTest::newRow("servo rows only")
        << u"1\r2\r3\r4\r5\r6\r7\r8"_qs << u"Can't paste. Row number must match."_qs;
    QTest::newRow("a final CR") << whole + u'\r' << u"Can't paste. Row number must match."_qs;
    // Only CR separates rows, so this text counts as a single row however many line feeds it has.
    QTest::newRow("line feeds only")
        << QString(whole).replace(u'\r', u'\n') << u"Can't paste. Row number must match."_qs;
    // The length is given because the data holds a zero byte, at which fromLatin1 would otherwise
    // stop.
    QTest::newRow("binary") << QString::fromLatin1("\x01\x02\xff\x00\x7f", 5)
                            << u"Can't paste. Row number must match."_qs;
    // The 10 CRs give 11 lines, so the row check passes and the column check is reached. The first
    // line has 40000 TABs and therefore 40001 columns.
    QTest::newRow("more columns than the table can hold")
        << QString(40000, u'\t') + QString(10, u'\r')
        << u"Can't paste. The data grid cannot hold 40001 more cols."_qs;
}

void tst_ClipboardOps::pasteInsertingRefusals()
{
    QFETCH(QString, clip);
    QFETCH(QString, status);
    Fixture f(3);
    if (!clip.isNull())
        f.fe.clipboard.setText(clip);
    f.select(2, 2, 2);
    const QString before = test::tableImage(f.g());
    // This goes through the click handler rather than pasteInserting, so the choice of target is
    // tested along with the refusal.
    clipboard::pasteInsClicked(f.s, clipboard::EditTarget::StepTable);
    QCOMPARE(f.fe.statusText, status);
    if (clip.isEmpty()) {
        // The empty clipboard is refused in every mode.
        for (clipboard::EditTarget box :
             {clipboard::EditTarget::LabelBox, clipboard::EditTarget::InfoBox}) {
            f.fe.statusText.clear();
            clipboard::pasteInsClicked(f.s, box);
            QCOMPARE(f.fe.statusText, status);
        }
    }
    // A refused paste must leave no trace but the status text: same table, no undo step, no change
    // reported and no message.
    QCOMPARE(test::tableImage(f.g()), before);
    QVERIFY(!f.s.undo.canUndo());
    QCOMPARE(f.s.undo.caption(), u"Can't Undo"_qs);
    QCOMPARE(f.spy.changes, 0);
    QVERIFY(f.fe.messages.isEmpty());
}

void tst_ClipboardOps::pastedColumnsAreChecked_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("servo");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("warned");
    // An out-of-range servo value is brought to the nearest limit without a message: 300 becomes
    // 255, and in the next row -5 becomes 0.
    QTest::newRow("above the upper limit, silently")
        << column(u"2"_qs, u"10"_qs, u"up"_qs, u"300"_qs) << u"2"_qs << u"255"_qs << u"up"_qs
        << false;
    QTest::newRow("below the lower limit, silently")
        << column(u"2"_qs, u"10"_qs, QString(), u"-5"_qs) << u"2"_qs << u"0"_qs << QString()
        << false;
    // An empty cell is filled and the user is warned, unlike a value out of range; In becomes 2
    // here.
    QTest::newRow("empty In") << column(QString(), u"10"_qs, QString(), u"90"_qs) << u"2"_qs
                              << u"90"_qs << QString() << true;
    // Two steps are pasted, but the fifth line, the second servo, has one piece instead of two.
    // The second new step therefore lacks that cell, which is filled with 0 and causes the
    // warning.
    QTest::newRow("a short line leaves empty cells")
        << u"2\t2\r10\t10\rA\tB\r1\t2\r1\r1\t2\r1\t2\r1\t2\r1\t2\r1\t2\r1\t2"_qs << u"2"_qs
        << u"1"_qs << u"A"_qs << true;
    // Control characters become spaces and the double quote an apostrophe, one for one, so the
    // label keeps its length.
    QTest::newRow("a label with control characters")
        << column(u"2"_qs, u"10"_qs, u"a\x01\"b\x7f"_qs, u"9"_qs) << u"2"_qs << u"9"_qs
        << u"a 'b "_qs << false;
}

void tst_ClipboardOps::pastedColumnsAreChecked()
{
    QFETCH(QString, clip);
    QFETCH(QString, in);
    QFETCH(QString, servo);
    QFETCH(QString, label);
    QFETCH(bool, warned);
    Fixture f(3);
    f.fe.clipboard.setText(clip);
    f.select(2, 2, 2);
    clipboard::pasteInserting(f.s);
    StepTable& g = f.g();
    // The new step stands at column 2, where the paste was made; the old steps 2 and 3 move right,
    // and the old step 1 stays first.
    QCOMPARE(g.cell(StepTable::InRow, 2), in);
    QCOMPARE(g.cell(StepTable::FirstServoRow, 2), servo);
    QCOMPARE(g.label(2), label);
    QVERIFY(test::consistent(g));
    QCOMPARE(f.fe.messages.size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(f.fe.messages[0].title, u"Warning!"_qs);
    // The short line's missing cell of the second new step starts empty and
    // is filled, not left with the text of the step that stood there; after
    // a one-column paste column 3 holds the old step 2.
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 3),
             QTest::currentDataTag() == QByteArray("a short line leaves empty cells") ? u"0"_qs
                                                                                      : u"45"_qs);
    const QStringList ids = test::stepIds(g);
    QCOMPARE(ids.first(), u"1:L1"_qs);
    QCOMPARE(ids.last(), u"3:L3"_qs);
}

void tst_ClipboardOps::pastedTextThatIsNotANumber()
{
    // The check selects the bad cell and asks for a correction; the pasted
    // steps stay, every label stays with its step, and Undo takes it back.
    Fixture f(4);
    // Set so that the check further down can show that a wrong entry takes the robot off line.
    f.robot.onLine = true;
    const QString before = test::tableImage(f.g());
    f.fe.clipboard.setText(column(u"2"_qs, u"1x"_qs, u"new"_qs, u"50"_qs));
    f.select(2, 2, 2);
    clipboard::pasteInserting(f.s);
    QCOMPARE(f.fe.messages.size(), 1);
    QCOMPARE(f.fe.messages[0].title, u"Wrong Entry"_qs);
    QCOMPARE(f.g().cursorRow(), StepTable::DtRow);
    QCOMPARE(f.g().cursorCol(), 2);
    QCOMPARE(f.g().cell(StepTable::DtRow, 2), u"1x"_qs);
    QCOMPARE(f.g().label(2), u"new"_qs);
    // The old step 2 had no label, so column 3 must be empty; a label left behind by the shift
    // would show up here.
    QCOMPARE(f.g().label(3), QString());
    QCOMPARE(f.g().label(4), u"L3"_qs);
    QVERIFY(!f.robot.onLine);
    f.s.undo.choose();
    QCOMPARE(test::tableImage(f.g()), before);
}

void tst_ClipboardOps::pasteOverwriting_data()
{
    // The first four columns are the selection: steps first to last, rows r1 to r2. In the
    // expected text the double space in "L1  L3" is the empty label of step 2.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("expected"); // rows 1..5 of steps 1..3, then the labels
    QTest::addColumn<QString>("status");
    const QString done = u"Data inserted from Clipboard over selected area."_qs;
    // The selection sets the limit, not the clip: of the 2 by 2 pieces only the 7 is used, and it
    // replaces 44 in step 2.
    QTest::newRow("one cell, many pieces: only that cell")
        << 2 << 2 << 4 << 4 << u"7\t8\r9\t10"_qs
        << u"2 2 2|10 20 30|0.1 0.3 0.6|24 7 64|25 45 65|L1  L3"_qs << done;
    // Text pasted on the tT row becomes the label, while the time itself is recalculated: dT of
    // 10, 20 and 50 gives 0.1, 0.3 and 0.8.
    QTest::newRow("rows 1 to 3 of a step: In, dT, label")
        << 3 << 3 << 1 << 3 << u"1\r50\rnew"_qs
        << u"2 2 2|10 20 50|0.1 0.3 0.8|24 44 64|25 45 65|L1  new"_qs << done;
    // Column 4 is the trailing column of a three-step table, so the 1 replaces 64 in step 3 and
    // the 2 is dropped.
    QTest::newRow("a selection into the trailing column ends at the last step")
        << 3 << 4 << 4 << 4 << u"1\t2"_qs
        << u"2 2 2|10 20 30|0.1 0.3 0.6|24 44 1|25 45 65|L1  L3"_qs << done;
    QTest::newRow("the trailing column alone")
        << 4 << 4 << 4 << 4 << u"1"_qs << u"2 2 2|10 20 30|0.1 0.3 0.6|24 44 64|25 45 65|L1  L3"_qs
        << u"Can't paste. Select the cells of the steps to overwrite."_qs;
    QTest::newRow("empty clipboard") << 2 << 2 << 4 << 4 << QString()
                                     << u"2 2 2|10 20 30|0.1 0.3 0.6|24 44 64|25 45 65|L1  L3"_qs
                                     << u"Error! ClipBoard was empy"_qs;
}

void tst_ClipboardOps::pasteOverwriting()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(QString, clip);
    QFETCH(QString, expected);
    QFETCH(QString, status);
    Fixture f(3);
    if (!clip.isEmpty())
        f.fe.clipboard.setText(clip);
    f.select(first, first, last, r1, r2);
    clipboard::pasteOverwriting(f.s);
    QStringList rows;
    for (int r = 1; r <= 5; ++r) {
        QStringList cells;
        for (int c = 1; c <= 3; ++c)
            cells << f.g().cell(r, c);
        rows << cells.join(u' ');
    }
    // The labels are added separately because the tT row, read as cells above, shows times.
    rows << QStringList{f.g().label(1), f.g().label(2), f.g().label(3)}.join(u' ');
    QCOMPARE(rows.join(u'|'), expected);
    QVERIFY(test::consistent(f.g()));
    QCOMPARE(f.fe.statusText, status);
}

void tst_ClipboardOps::copyCells_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("clip");
    // The test clears the tT cell of step 2, which has no label either. Expecting "old" means that
    // the clipboard keeps what it held before.
    QTest::newRow("an empty single cell copies nothing") << 2 << 2 << 3 << 3 << 2 << u"old"_qs;
    QTest::newRow("the trailing column alone copies nothing")
        << 4 << 4 << 1 << 11 << 4 << u"old"_qs;
    // Three lines for rows dT, tT and the first servo. The middle line is a TAB and L3, as step 2
    // has no label, and the trailing column adds no third piece.
    QTest::newRow("into the trailing column: the steps only")
        << 2 << 4 << 2 << 4 << 2 << u"20\t30\r\tL3\r44\t64"_qs;
    // The cursor stands where a selection dragged from the right began.
    QTest::newRow("the cursor on the trailing column: nothing written there")
        << 2 << 4 << 2 << 4 << 4 << u"20\t30\r\tL3\r44\t64"_qs;
    QTest::newRow("the tT row carries labels") << 1 << 1 << 3 << 3 << 1 << u"L1"_qs;
}

void tst_ClipboardOps::copyCells()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(int, cursor);
    QFETCH(QString, clip);
    Fixture f(3);
    f.g().setCell(StepTable::TtRow, 2, QString()); // an empty cell to select
    f.fe.clipboard.setText(u"old"_qs);
    f.select(first, first, last, r1, r2);
    // Only the cursor moves; the current column stays as select() set it. This gives the state in
    // which cursor and current step disagree.
    f.g().setCursorCol(cursor);
    // The boxes show the last step, as they did before the cursor moved on.
    f.fe.dt = u"30"_qs;
    f.fe.label = u"L3"_qs;
    clipboard::copyClicked(f.s, clipboard::EditTarget::StepTable);
    QCOMPARE(f.fe.clipboard.text(), clip);
    // "old" marks the cases in which nothing may be copied, and those must leave no undo step and
    // no status text.
    const bool copied = clip != u"old";
    QCOMPARE(f.s.undo.canUndo(), copied);
    QCOMPARE(f.fe.statusText, copied ? u"Data copied to clipboard."_qs : QString());
    if (copied) {
        QString why;
        QVERIFY2(test::consistent(f.g(), &why), qPrintable(why));
        QCOMPARE(f.s.undo.caption(), u"&Undo Grid Till Copy Cells"_qs);
        // Undo and Redo come back to the table the copy left.
        const QString after = test::tableImage(f.g());
        // The first call undoes the copy and the second redoes it.
        f.s.undo.choose();
        f.s.undo.choose();
        QCOMPARE(test::tableImage(f.g()), after);
        QVERIFY2(test::consistent(f.g(), &why), qPrintable(why));
    }
}

void tst_ClipboardOps::textBoxCommands()
{
    // One session serves all the steps below, and each starts from the clipboard and boxes the one
    // before it left, so their order matters.
    Fixture f(3);
    f.select(2, 2, 2);
    f.fe.label = u"walk"_qs;
    f.fe.labelSelection = {0, 0};
    f.fe.clipboard.setText(u"keep"_qs);

    clipboard::copyClicked(f.s,
                           clipboard::EditTarget::LabelBox); // nothing selected: nothing at all
    QCOMPARE(f.fe.clipboard.text(), u"keep"_qs);
    QCOMPARE(f.fe.statusText, QString());

    clipboard::cutClicked(
        f.s, clipboard::EditTarget::LabelBox); // nothing selected: the clipboard empties
    QVERIFY(!f.fe.clipboard.hasText());
    QCOMPARE(f.fe.statusText, u"Text Label cut to clipboard."_qs);

    f.fe.labelSelection = {0, 4};
    clipboard::copyClicked(f.s, clipboard::EditTarget::LabelBox);
    QCOMPARE(f.fe.clipboard.text(), u"walk"_qs);
    QCOMPARE(f.fe.statusText, u"Text label data copied to clipboard."_qs);

    // A pasted label passes the label filter and lands in the header.
    f.fe.labelSelection = {0, 4};
    // CR, LF and TAB each become one space, hence two spaces after "left". A CR kept in the label
    // would clash with the one that separates number and label in the header.
    f.fe.clipboard.setText(u"left\r\nleg\tup"_qs);
    clipboard::pasteInsClicked(f.s, clipboard::EditTarget::LabelBox);
    QCOMPARE(f.fe.label, u"left  leg up"_qs);
    QCOMPARE(f.g().cell(StepTable::HeaderRow, 2), u"2\rleft  leg up"_qs);
    QCOMPARE(f.fe.statusText, u"Text Label copied from clipboard."_qs);
    // Edits in the label box make no undo step for the table, even though the header cell changed.
    QVERIFY(!f.s.undo.canUndo());

    f.fe.info = u"line one\r\nline two"_qs;
    // A selection is a start and a length: 3 characters from position 5 of "line one" are "one".
    f.fe.infoSelection = {5, 3};
    clipboard::cutClicked(f.s, clipboard::EditTarget::InfoBox);
    QCOMPARE(f.fe.clipboard.text(), u"one"_qs);
    QCOMPARE(f.fe.info, u"line \r\nline two"_qs);
    QCOMPARE(f.fe.statusText, u"Text Info cut to clipboard."_qs);
    // No selection is set before this paste. It relies on the cut leaving the insertion point
    // where the text was, so the pair restores the box.
    clipboard::pasteInsClicked(f.s, clipboard::EditTarget::InfoBox);
    QCOMPARE(f.fe.info, u"line one\r\nline two"_qs);
    QCOMPARE(f.fe.statusText, u"Text Info copied from clipboard."_qs);
    f.fe.infoSelection = {0, 4};
    clipboard::copyClicked(f.s, clipboard::EditTarget::InfoBox);
    QCOMPARE(f.fe.statusText, u"Text info data copied to clipboard."_qs);
    // The table is not touched.
    QCOMPARE(f.g().cell(StepTable::HeaderRow, 2), u"2\rleft  leg up"_qs);
}

void tst_ClipboardOps::anyClipboardTextLeavesAConsistentTable()
{
    // Texts built from the characters that matter to the format and to the
    // checks: whatever the paste makes of them, Undo gives the table back.
    const QString alphabet = u"0123456789\t\r\r\r\n -.x\"\x01\xff"_qs + QChar(0) + QChar(0xd800);
    QRandomGenerator rng(20261220);
    for (int i = 0; i < 300; ++i) {
        Fixture f(4);
        f.fe.answers.clear();
        QString clip;
        const int len = rng.bounded(1, 80);
        for (int j = 0; j < len; ++j)
            clip += alphabet[rng.bounded(static_cast<int>(alphabet.size()))];
        // Every third text has the right number of lines.
        if (i % 3 == 0) {
            clip.remove(u'\r');
            for (int k = 0; k < 10; ++k)
                clip.insert(rng.bounded(static_cast<int>(clip.size()) + 1), u'\r');
        }
        f.fe.clipboard.setText(clip);
        // Column 5 is the trailing column of the four steps, so some selections touch it or hold
        // nothing else.
        const int c = rng.bounded(1, 6);
        f.select(c, c, std::min(c + rng.bounded(3), 5), rng.bounded(1, 5), rng.bounded(5, 12));
        const QString before = test::tableImage(f.g());
        if (i % 2)
            clipboard::pasteInserting(f.s);
        else
            clipboard::pasteOverwriting(f.s);
        QString why;
        // Column 0, at least one step and the trailing column must remain.
        QVERIFY2(f.g().columnCount() >= 3, qPrintable(clip));
        for (int r = 0; r < f.g().rowCount(); ++r)
            QVERIFY2(f.g().cell(r, f.g().trailingColumn()).isEmpty(), qPrintable(clip));
        for (int col = 1; col <= f.g().stepCount(); ++col)
            QVERIFY2(f.g().cell(StepTable::HeaderRow, col).section(u'\r', 0, 0) ==
                         QString::number(col),
                     qPrintable(clip));
        // Without an undo step the user has no way back, so the table must then be unchanged
        // already.
        if (f.s.undo.canUndo()) {
            f.s.undo.choose();
            QVERIFY2(test::tableImage(f.g()) == before, qPrintable(clip));
        } else {
            QVERIFY2(test::tableImage(f.g()) == before, qPrintable(clip));
        }
    }
}

void tst_ClipboardOps::ownCopiedCellsPasteAsTheirText()
{
    // Copy Cells of random ranges of tables with odd cells, then a paste: the
    // one from the copied cells, the other from their text, as another
    // program would give it back. The text is the one Copy Cells has always
    // made, and both pastes end the same, and so do their undos.
    QRandomGenerator rng(20261221);
    int direct = 0;
    for (int i = 0; i < 400; ++i) {
        const quint32 seed = rng.generate();
        const int steps = rng.bounded(1, 7);
        const int units = rng.bounded(1, 3);
        const bool separators = i % 4 == 0;
        // The twins start equal; they differ only in what the clipboard holds at the paste, cells
        // in `own` and plain text in `text`.
        Fixture own(steps, units), text(steps, units);
        fillOdd(own, seed, separators);
        fillOdd(text, seed, separators);
        const int n = own.g().lastServoRow();
        // Whole columns half of the time, as Paste Inserting Cols. wants them.
        const bool whole = rng.bounded(2) == 0;
        // Row 0, column 0 and the trailing column may be part of the selection; the expected text
        // is cut down to rows from 1 and to real steps.
        const int r1 = whole ? 1 : rng.bounded(0, n + 1);
        const int r2 = whole ? n : rng.bounded(r1, n + 1);
        const int c1 = rng.bounded(0, steps + 2);
        const int c2 = rng.bounded(c1, steps + 2);
        const int first = std::max(c1, 1), last = std::min(c2, steps);
        const QString expected =
            own.g().rangeTextWithLabels(std::max(r1, 1), first, std::max(r2, 1), last);
        for (Fixture* f : {&own, &text}) {
            f->select(c1, c1, c2, r1, r2);
            clipboard::copyCells(f->s);
        }
        const ClipboardContent copied = own.fe.clipboard.content();
        // There are no cells when the selection gave nothing to copy, and then only the pastes are
        // compared.
        if (copied.cells()) {
            // This has to come before the text is read, as reading makes it.
            QVERIFY(!copied.cells()->textMade());
            QCOMPARE(copied.text(), expected);
            // Counts the copies without a TAB or CR in a cell. Such a character would split the
            // cell when the text is read back, so a copy holding one is not counted as direct.
            direct += copied.cells()->holdsSeparator() ? 0 : 1;
        }
        // Reading the text and setting it again replaces the copied cells by plain text.
        text.fe.clipboard.setText(text.fe.clipboard.text());
        // Now and then the table has another number of units by the paste.
        if (rng.bounded(6) == 0) {
            // Swaps 1 and 2 units, which gives 12 or 20 rows. The configured unit count has to
            // change with the row count, and in both twins.
            const int u = 3 - units;
            for (Fixture* f : {&own, &text}) {
                f->g().setRowCount(4 + 8 * u);
                f->s.config.sscCount = static_cast<std::int16_t>(u);
            }
        }
        const int at = rng.bounded(1, own.g().columnCount());
        const int to = rng.bounded(at, own.g().columnCount());
        const int p1 = rng.bounded(0, own.g().lastServoRow() + 1);
        const int p2 = rng.bounded(p1, own.g().lastServoRow() + 1);
        const bool inserting = rng.bounded(2) == 0;
        for (Fixture* f : {&own, &text}) {
            // Otherwise the status of the copy could pass for the result of a paste that reports
            // nothing.
            f->fe.statusText.clear();
            f->select(at, at, to, p1, p2);
            if (inserting)
                clipboard::pasteInserting(f->s);
            else
                clipboard::pasteOverwriting(f->s);
        }
        const QString what = QStringLiteral("case %1: %2 rows %3..%4 steps %5..%6 at %7")
                                 .arg(i)
                                 .arg(inserting ? u"inserting"_qs : u"overwriting"_qs)
                                 .arg(r1)
                                 .arg(r2)
                                 .arg(c1)
                                 .arg(c2)
                                 .arg(at);
        QVERIFY2(sessionImage(own) == sessionImage(text), qPrintable(what));
        own.s.undo.choose();
        text.s.undo.choose();
        QVERIFY2(sessionImage(own) == sessionImage(text), qPrintable(what + u", undone"_qs));
    }
    // Most cases went the direct way.
    QVERIFY(direct > 200);
}

void tst_ClipboardOps::copyCellsMakesNoTextUntilItIsRead()
{
    // Copying, the undo store, the Edit menu's test for Paste Link and a
    // paste into the table leave the text unmade; reading it makes it once.
    Fixture f(6, 2);
    f.fe.clipboard.setText(u"older"_qs);
    f.select(1, 1, 6);
    clipboard::copyCells(f.s);
    // Holding the pointer lets the test ask later whether it is the same object and whether its
    // text has been made, without reading the clipboard's text.
    const std::shared_ptr<const CopiedCells> cells = f.fe.clipboard.content().cells();
    QVERIFY(cells);
    QCOMPARE(f.fe.statusText, u"Data copied to clipboard."_qs);
    QVERIFY(f.fe.clipboard.hasText());
    QVERIFY(!f.fe.clipboard.hasLinkInfo());
    // Undoing a copy brings back the earlier clipboard, and the redo returns the very same cells
    // object, not an equal one.
    f.s.undo.choose();
    QCOMPARE(f.fe.clipboard.text(), u"older"_qs);
    f.s.undo.choose();
    QCOMPARE(f.fe.clipboard.content().cells(), cells);
    f.select(3, 3, 3);
    clipboard::pasteInserting(f.s);
    // Six steps inserted at column 3 take columns 3 to 8 and double the six that were there.
    QCOMPARE(f.fe.statusText, u"New cols number 3 to 8 inserted."_qs);
    QCOMPARE(f.g().stepCount(), 12);
    QVERIFY(!cells->textMade());
    const QString text = f.fe.clipboard.text();
    QVERIFY(cells->textMade());
    // Two units give rows 1 to 19, so 18 CRs; six steps give 5 TABs in each of the 19 lines.
    QCOMPARE(text.count(u'\r'), 18);
    QCOMPARE(text.count(u'\t'), 19 * 5);
}

void tst_ClipboardOps::editsAfterACopyLeaveTheCopiedCells()
{
    // The copied cells share the table's columns; whatever changes the
    // table afterwards, the copy keeps the values of the moment it was taken.
    for (int how = 0; how < 4; ++how) {
        Fixture f(4);
        f.select(2, 2, 3);
        // Taken before the copy, so it does not depend on the copied cells it is compared with.
        const QString before = f.g().rangeTextWithLabels(1, 2, f.g().lastServoRow(), 3);
        clipboard::copyCells(f.s);
        const std::shared_ptr<const CopiedCells> cells = f.fe.clipboard.content().cells();
        QVERIFY(cells);
        StepTable& g = f.g();
        switch (how) {
        case 0: // a cell written directly, and a label
            g.setCell(StepTable::FirstServoRow, 2, u"99"_qs);
            g.setCell(StepTable::HeaderRow, 3, u"3\rnew"_qs);
            break;
        case 1: // typed
            g.setCursor(StepTable::FirstServoRow + 1, 3);
            g.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 1, 3, 3);
            cellentry::keyPressed(f.s, key::Digit0 + 1);
            cellentry::keyPressed(f.s, key::Enter);
            // Makes sure that the typing did change the cell, which held 65; otherwise this case
            // would prove nothing.
            QVERIFY(g.cell(StepTable::FirstServoRow + 1, 3) != u"65"_qs);
            break;
        case 2: // pasted over from another text
            f.fe.clipboard.setText(u"7\t8"_qs);
            f.select(2, 2, 3, StepTable::FirstServoRow, StepTable::FirstServoRow);
            clipboard::pasteOverwriting(f.s);
            QCOMPARE(g.cell(StepTable::FirstServoRow, 3), u"8"_qs);
            // The paste needed another text on the clipboard, so the same cells object is put back
            // for the checks after the switch.
            f.fe.clipboard.setContent(ClipboardContent(cells));
            break;
        case 3: // the steps deleted
            f.select(2, 2, 3);
            columns::deleteSelectedCols(f.s);
            // Undo and redo end with the steps deleted again, after the table's columns have been
            // restored and removed once more.
            f.s.undo.choose();
            f.s.undo.choose();
            break;
        }
        QCOMPARE(f.fe.clipboard.content().cells(), cells);
        QCOMPARE(cells->text(), before);
        // A paste of the copy gives the old values back.
        f.select(1, 1, 1);
        clipboard::pasteInserting(f.s);
        // The copy now stands at columns 1 and 2 instead of 2 and 3. The texts can still be equal
        // because the tT row gives labels here, not times, which depend on the steps before.
        QCOMPARE(g.rangeTextWithLabels(1, 1, g.lastServoRow(), 2), before);
    }
}

// Starts only a QCoreApplication, so the tests need no window system; their clipboard is the
// rig's, not the desktop's.
QTEST_GUILESS_MAIN(tst_ClipboardOps)
#include "tst_clipboardops.moc"
