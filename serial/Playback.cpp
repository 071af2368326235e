/*
 * Plays the step table on the robot as one paced stream of bytes. Both play commands run inside
 * the link's operation(): they ready the table and the start pose, open a stream, send it, then
 * send the last column's pose once more. The sending goes through send() and writePaced(), which
 * writes when LinePacer leaves room and sleeps otherwise. steps_ and follow_ must be set before
 * sendStream(), because send() reports progress through follow_, and stopped() later reads steps_,
 * length_ and written_ to find the step reached.
 */
#include "serial/Playback.h"

#include "core/Autotime.h"
#include "core/MotionPosition.h"
#include "core/PrepareSelection.h"
#include "core/Numbers.h"
#include "core/StreamGenerator.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "serial/Clock.h"
#include "serial/LinePacer.h"
#include "serial/RobotController.h"
#include "serial/SerialPort.h"

#include <algorithm>

namespace kavrel {

Playback::Playback(Session& session, RobotController& link) : s_(session), link_(link) {}

// A byte takes 10 bit times, and hundredths bring another factor of 100, hence the 1000. For 360
// bytes at 9600 baud, 360000 / 9600 gives 37, so 0.37 is shown and not 0.38.
QString Playback::statistics(qsizetype length, int baud)
{
    // The duration cut to hundredths, in exact integer arithmetic.
    const qint64 hundredths = qint64(length) * 1000 / (baud > 0 ? baud : 9600);
    const auto t = static_cast<float>(static_cast<double>(hundredths) / 100.0);
    return QStringLiteral("Sequence time: ") + num::formatSingle(t) +
           QStringLiteral(" seconds. Lenght :") + num::formatSingle(static_cast<float>(length)) +
           QStringLiteral(" characters.");
}

// The comparison is on text, so two cells that write the same number differently make the poses
// differ. It works by moving the table's selection, so a caller that needs its own selection must
// set it again.
bool Playback::samePose(int a, int b)
{
    StepTable& g = s_.grid;
    const int n = g.lastServoRow();
    g.setSelection(StepTable::FirstServoRow, n, a, a);
    const QString first = g.selectionText();
    g.setSelection(StepTable::FirstServoRow, n, b, b);
    return first == g.selectionText();
}

bool Playback::sendStream(const QByteArray& stream)
{
    qsizetype at = 0;
    // `at` lives across calls, so the pieces have to be asked for in order and once each.
    return send(stream.size(), [&](qsizetype k) {
        const QByteArray piece = stream.mid(at, k);
        at += piece.size();
        return piece;
    });
}

bool Playback::sendStream(StreamPieces& stream)
{
    // Counts only what is still unread, so a stream already partly taken ends at the right byte.
    return send(stream.length() - stream.position(), [&](qsizetype k) { return stream.next(k); });
}

bool Playback::send(qsizetype len, const std::function<QByteArray(qsizetype)>& piece)
{
    length_ = len;
    s_.status(statistics(len, s_.config.baudRate));
    ProgressBar& bar = s_.ui.progress;
    int shown = -1;
    // Percent that has left the port: with 3000 bytes, 1500 written and 300 pending, (3000 - 300 -
    // 1500) * 100 / 3000 gives 40. Bytes the port held before the stream began can push the figure
    // below zero, which the clamp hides. An empty stream returns early, as it would divide by
    // zero.
    const auto show = [&](std::int64_t pending) {
        if (len == 0)
            return;
        const qsizetype remaining = len - written_;
        const auto p = static_cast<int>(
            std::clamp<std::int64_t>(100 * (len - pending - remaining) / len, 0, 100));
        if (p != shown) {
            bar.setProgress(p);
            shown = p;
        }
        // The bytes that have left the line.
        link_.tracker().report(follow_.at(written_ - static_cast<qsizetype>(pending)));
    };
    const RobotController::Motion motion(link_);
    written_ = 0;
    // When the last byte is written the port still holds some, so success also needs the wait. A
    // failed write skips it.
    const bool ok = writePaced(piece, show) && link_.waitUntilSent(show);
    bar.setProgress(0);
    // Cleared on failure as well as success, while length_ and written_ keep their values because
    // stopped() needs them after this returns.
    follow_ = StreamProgress();
    link_.tracker().finish();
    return ok;
}

qsizetype Playback::nextPiece(qsizetype room, qsizetype remaining)
{
    // Only the tail may be other than a multiple of three: 200 bytes left with room for 500 go out
    // whole, while room for 100 with 500 left gives 99. Room for less than one command gives 0.
    if (room >= remaining && remaining <= PieceSize)
        return remaining;
    // Whole commands, so that a stop between two writes leaves none cut.
    return std::min(room, PieceSize) / 3 * 3;
}

bool Playback::writePaced(const std::function<QByteArray(qsizetype)>& piece,
                          const std::function<void(std::int64_t)>& progress)
{
    const qsizetype len = length_;
    Clock& clock = link_.clock();
    std::int64_t pending = link_.samplePending();
    if (pending < 0)
        return false;
    // Built from the first sample, so the schedule starts after the bytes the port already holds.
    const LinePacer pacer(s_.config.baudRate, clock.now(), pending);
    // The port is topped up once a quarter of the lead has room, so that it
    // never holds less than three quarters of it: a wake-up that late still
    // finds the line busy.
    const qsizetype refill = std::max<qsizetype>(3, pacer.leadBytes() / 4 / 3 * 3);
    while (written_ < len) {
        if (progress)
            progress(pending);
        const double now = clock.now();
        const qsizetype remaining = len - written_;
        const qsizetype room = pacer.allowed(now, written_, pending) - written_;
        // Near the end the threshold drops to what remains, or the last bytes would wait for more
        // room than they need. With a lead of 96 bytes the refill is 24: room for 23 sleeps, room
        // for 24 writes. Once the test passes, nextPiece() returns at least one byte, so the loop
        // moves on.
        const qsizetype n = room >= std::min(refill, remaining) ? nextPiece(room, remaining) : 0;
        if (n > 0) {
            if (!link_.writeChecked(piece(n)))
                return false;
            // Both counts rise together, so their difference, the bytes that have left, stays the
            // same until the port is sampled again.
            written_ += n;
            pending += n;
            // Catching up after a late wake-up writes without waiting.
            s_.ui.pump.keepPainting();
            continue;
        }
        // The same threshold as the test above, so the wake-up comes when a write is due. If the
        // port drained more slowly than expected, the loop just sleeps again.
        const qsizetype target = written_ + std::min(refill, remaining);
        if (!link_.waitUntil(pacer.momentFor(target, now, written_, pending)))
            return false;
        pending = link_.samplePending();
        if (pending < 0)
            return false;
    }
    return true;
}

void Playback::stopped(int firstColumn)
{
    StepTable& g = s_.grid;
    const qsizetype len = length_;
    // Bytes still held at the stop never reached the robot, so they are taken off what was
    // written.
    const qsizetype sent =
        std::clamp<qsizetype>(written_ - static_cast<qsizetype>(link_.heldAtStop()), 0, len);
    // A command is three bytes, and one that left only in part does not count.
    const qsizetype commands = sent / 3;
    int reached = 0;
    int next = 0;
    for (const StreamStep& st : steps_) {
        if (st.commands == 0)
            continue;
        // With steps of 10 and 20 commands and 50 bytes sent, 16 commands are complete: the first
        // step is reached and the second, ending at 30, is the next one.
        if (st.firstCommand + st.commands <= commands) {
            // lastColumn counts from 1 within the block: in a block starting at table column 4, a
            // lastColumn of 2 is table column 5.
            reached = firstColumn + st.lastColumn - 1;
        } else {
            next = firstColumn + st.lastColumn - 1;
            break;
        }
    }
    // A stop within the first moving step reaches nothing, so the current column stays as it was.
    if (reached > 0) {
        s_.currentColumn = reached;
        g.setCursorCol(reached);
        g.setSelectionCols(reached, reached);
        stepboxes::showCurrentStep(s_);
    }
    const int at = s_.currentColumn;
    const double baud = std::max(s_.config.baudRate, 1);
    QString text = QStringLiteral("Stopped at step ") + QString::number(at) +
                   QStringLiteral(" of ") + QString::number(g.stepCount()) + QStringLiteral(" (") +
                   num::formatTenths(static_cast<double>(sent) * 10.0 / baud) +
                   QStringLiteral(" s of ") +
                   num::formatTenths(static_cast<double>(len) * 10.0 / baud) +
                   QStringLiteral(" s). ");
    if (next > at)
        text += QStringLiteral("The robot holds between steps ") + QString::number(at) +
                QStringLiteral(" and ") + QString::number(next) + u'.';
    else
        text += QStringLiteral("The robot holds step ") + QString::number(at) + u'.';
    s_.status(text);
    s_.state.requestFocus(FocusTarget::StepTable);
}

void Playback::sendCursorColumnPose()
{
    StepTable& g = s_.grid;
    const int col = g.cursorCol();
    // Moves the cursor row as it goes, so a caller that cares about the row must restore it. A
    // failed line ends the loop early.
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow() && !link_.lineFailed(); ++r) {
        g.setCursorRow(r);
        link_.sendServo(r - 4, num::cellInt(g.cell(r, col)));
    }
}

bool Playback::playAll()
{
    bool played = false;
    link_.operation([&] {
        if (!link_.isOnLine())
            return;
        StepTable& g = s_.grid;
        // The cells the autotime reads open the stream as well, as long as
        // nothing else changes the table in between.
        BlockCells cells;
        if (s_.config.operationMode == OperationMode::Easy && !autotimeAll(s_, &cells))
            return;
        if (samePose(1, s_.currentColumn)) {
            g.setCursorCol(1);
            s_.currentColumn = 1;
        } else if (s_.currentColumn > 1) {
            // Switching the link off and on line does work beyond this method, so the cells read
            // earlier are not carried across it.
            cells.clear();
            link_.selectOffLine();
            link_.selectOnLine();
        }
        // A table the On Line switch refused, or a port that failed on the
        // way to step 1, leaves the robot away from the stream's start pose.
        if (!link_.isOnLine() || link_.lineFailed())
            return;

        const int n = g.stepCount();
        // samePose() left the selection on the servo rows of one column, so the whole block is
        // selected anew.
        g.setSelection(StepTable::InRow, g.lastServoRow(), 1, n);
        QString error;
        StreamPieces stream;
        steps_.clear();
        if (!openStream(s_, stream, 1, n, g.lastServoRow(), &error, &cells)) {
            s_.status(QStringLiteral("Sequence not played: ") + error);
            return;
        }
        steps_ = stream.steps();
        follow_ = StreamProgress(steps_, g, 1, n, stream.length(), s_.config.baudRate);
        if (!sendStream(stream)) {
            // A stop on a working line has a position worth telling; after a port failure the
            // current column is left alone.
            if (link_.stopRequested() && !link_.lineFailed())
                stopped(1);
            return;
        }

        g.setSelectionCols(n, g.selection().endCol);
        s_.currentColumn = n;
        g.setCursorCol(n);
        sendCursorColumnPose();
        stepboxes::showCurrentStep(s_);
        s_.state.requestFocus(FocusTarget::StepTable);
        if (link_.pokeIfAutomatic)
            link_.pokeIfAutomatic(nullptr);
        // Read last, since the closing pose can also meet a failed line.
        played = !link_.lineFailed();
    });
    return played;
}

bool Playback::playSelection()
{
    bool played = false;
    link_.operation([&] {
        if (!link_.isOnLine())
            return;
        StepTable& g = s_.grid;
        // Taken before prepareSelection() can adjust the selection; they tell later whether the
        // user had chosen a single column.
        const int a = g.selection().startCol;
        const int b = g.selection().endCol;
        const int c = g.cursorRow();
        if (!prepareSelection(s_))
            return;
        BlockCells cells;
        if (s_.config.operationMode == OperationMode::Easy && !autotimeSelection(s_, &cells))
            return;

        // Read again here because the steps above may have changed the selection.
        const TextTable::Selection sel = g.selection();
        const int m = sel.endCol - sel.startCol + 1;
        QString error;
        StreamPieces stream;
        steps_.clear();
        if (!openStream(s_, stream, sel.startCol, m, sel.endRow, &error, &cells)) {
            s_.status(QStringLiteral("Sequence not played: ") + error);
            return;
        }
        steps_ = stream.steps();
        follow_ =
            StreamProgress(steps_, g, sel.startCol, m, stream.length(), s_.config.baudRate);
        s_.status(QStringLiteral("Playing movement..."));
        if (!sendStream(stream)) {
            if (link_.stopRequested() && !link_.lineFailed())
                stopped(sel.startCol);
            return;
        }

        s_.currentColumn = sel.endCol;
        g.setCursorCol(sel.endCol);
        s_.status(QStringLiteral("Done."));
        stepboxes::showCurrentStep(s_);
        // A single chosen column ends as a single column again, even if the selection was widened
        // for playing.
        if (a == b)
            g.setSelectionCols(g.selection().endCol, g.selection().endCol);
        sendCursorColumnPose();
        // sendCursorColumnPose() left the cursor on the last servo row it sent.
        g.setCursorRow(c);
        s_.state.requestFocus(FocusTarget::StepTable);
        if (link_.pokeIfAutomatic)
            link_.pokeIfAutomatic(nullptr);
        played = !link_.lineFailed();
    });
    return played;
}

void Playback::goToFirstCol()
{
    link_.operation([&] {
        StepTable& g = s_.grid;
        if (!link_.isOnLine()) {
            g.setSelectionCols(1, 1);
            g.setCursorCol(1);
            return;
        }
        // Column 1 comes second on purpose: samePose() leaves the selection on its second column,
        // and only the rows are then extended below.
        if (samePose(s_.currentColumn, 1)) {
            s_.currentColumn = 1;
            g.setCursorCol(1);
            g.setSelectionRows(StepTable::InRow, g.selection().endRow);
        } else {
            link_.selectOffLine();
            link_.selectOnLine();
        }
        s_.status(QStringLiteral("Go directly to first col."));
    });
}

} // namespace kavrel
