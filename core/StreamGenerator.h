#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace kavrel {

class Session;

// The motion stream generator: turns a block of consecutive step columns into
// the byte string of servo commands (255, servo, position) that plays it when
// written to the line without pause. One command occupies the line for one
// Tick (30 bit times), so a command's place in the stream is its time.
//
// Each step is built by the In code of the column it moves into: 1 speed
// constant, 2 two-point acceleration, 3 three-point acceleration through the
// next column, 69 two-point acceleration scheduled in passes. Any other code
// is built as 2, and so is a 3 in the last column of the block (it has no end
// column). A first column with a dT above 0 starts the stream with the pose of
// every servo.

// The largest stream the generator builds; a longer one is refused.
inline constexpr qsizetype MaxMotionStreamBytes = qsizetype(512) * 1024 * 1024;

// Pure form. `text` holds rows 1..3 + 8 x units of `n` columns (see
// readWorkTable), `baud` is the line rate the stream is paced for (2400 or
// 9600). Returns nullopt, with the reason in *error, when a cell is not a
// number, a servo position lies outside 0..255 (it would not fit the command
// byte) or the stream would exceed MaxMotionStreamBytes.
std::optional<QByteArray> buildMotionStream(QStringView text, int n, int units, int baud,
                                            QString* error = nullptr);

// Where one step of a block lies in its stream: the block columns it moves
// into (firstColumn..lastColumn: one column, two for a three-point move; the
// start pose is column 1 alone) and its commands, [firstCommand,
// firstCommand + commands). Steps follow each other in the stream; a step
// the generator leaves out (no Ticks) has no commands.
struct StreamStep
{
    int firstColumn = 1;
    int lastColumn = 1;
    qsizetype firstCommand = 0;
    qsizetype commands = 0;
};

class WorkTable;

// Parsed form: the block is `table` (columns 1..n, see readWorkTable). When
// `steps` is given it receives every step built, the start pose first when
// the stream has one. The bytes are those of the text form.
std::optional<QByteArray> buildMotionStream(const WorkTable& table, int n, int units, int baud,
                                            std::vector<StreamStep>* steps,
                                            QString* error = nullptr);

// Session form: builds at the configured baud rate for the configured units
// into s.motionStream, replacing what it held, and sets the progress bar to 0.
// On failure the stream is left empty and false is returned. When `steps` is
// given it receives where each step lies in the stream (as above).
bool generateStream(Session& s, QStringView text, int n, QString* error = nullptr,
                    std::vector<StreamStep>* steps = nullptr);

} // namespace kavrel
