#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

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
// string2Array), `baud` is the line rate the stream is paced for (2400 or
// 9600). Returns nullopt, with the reason in *error, when a cell is not a
// number, a servo position lies outside 0..255 (it would not fit the command
// byte) or the stream would exceed MaxMotionStreamBytes.
std::optional<QByteArray> buildMotionStream(QStringView text, int n, int units, int baud,
                                            QString* error = nullptr);

// Session form: builds at the configured baud rate for the configured units
// into s.motionStream, replacing what it held, and sets the progress bar to 0.
// On failure the stream is left empty and false is returned.
bool generateStream(Session& s, QStringView text, int n, QString* error = nullptr);

} // namespace kavrel
