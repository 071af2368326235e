#pragma once

#include "core/MotionPosition.h"
#include "core/StreamGenerator.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kavrel {

class RobotController;
class Session;

// Playing sequences on the robot at full line speed: Play all Sequence, Play
// Selection and Go to First Col, on the session and the link of one main
// window. The play commands run only On Line (their buttons are enabled only
// then); from the build of the stream to its last byte no user input is
// handled, and the window only paints.
class Playback
{
public:
    // The most the stream hands the port in one write. The stream goes to
    // the port paced by the clock and the port's count (LinePacer): never
    // more than a tenth of a second of line time ahead of its schedule.
    static constexpr qsizetype PieceSize = 1023;

    Playback(Session& session, RobotController& link);

    // Play all Sequence: in Easy operation the autotime first; the robot is
    // brought to step 1 (home first when it stands elsewhere), then every step
    // plays and the robot holds the last one, which becomes the current column.
    // False when nothing or not all of it was played (Off Line, a refusal, a
    // port that failed).
    bool playAll();
    // Play Selection: the selection as prepareSelection adjusts it, from its
    // first column; the robot ends on its last column.
    bool playSelection();
    // Go to First Col: the cursor, and On Line the robot, back to step 1.
    void goToFirstCol();

    // True when the servo rows of columns a and b hold the same text; leaves
    // the selection on the servo rows of column b.
    bool samePose(int a, int b);
    // Writes the stream with its statistics in the status line and the share
    // sent in the progress bar; returns once its last byte has left the port,
    // or false as soon as the port fails or a stop comes. While a play command
    // sends its stream, the link's tracker follows the bytes that have left
    // the line.
    bool sendStream(const QByteArray& stream);
    // The same for a stream made piece by piece as the line takes it: each
    // piece is made only when it is written.
    bool sendStream(StreamPieces& stream);
    // The length of the stream sent last (or being sent), in bytes.
    qsizetype streamLength() const { return length_; }
    // How much of the stream the next write carries, with `room` bytes
    // allowed now and `remaining` not yet written: whole commands, at most
    // PieceSize, or all the rest when it fits.
    static qsizetype nextPiece(qsizetype room, qsizetype remaining);

    // "Sequence time: 0.37 seconds. Lenght :360 characters."
    static QString statistics(qsizetype length, int baud);

private:
    // The write loop of both sendStream forms: `piece(k)` gives the next k
    // bytes of a stream of `length` bytes.
    bool send(qsizetype length, const std::function<QByteArray(qsizetype)>& piece);
    // Hands the stream to the port as the pacing allows, sleeping between
    // writes and calling `progress` with the pending count at every look;
    // false as soon as the port fails or a stop comes.
    bool writePaced(const std::function<QByteArray(qsizetype)>& piece,
                    const std::function<void(std::int64_t)>& progress);
    void sendCursorColumnPose();
    // After a stop: the current step becomes the last step of the stream
    // (whose block starts at table column `firstColumn`) the robot reached
    // completely, and the status line says where it stands.
    void stopped(int firstColumn);

    // The steps of the stream being played, its length and the bytes
    // written of it.
    std::vector<StreamStep> steps_;
    qsizetype length_ = 0;
    qsizetype written_ = 0;
    // Where the stream being played stands, by the bytes that left the line.
    StreamProgress follow_;

    Session& s_;
    RobotController& link_;
};

} // namespace kavrel
