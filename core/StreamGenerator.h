#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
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

class TextTable;
class WorkTable;

// Parsed form: the block is `table` (columns 1..n, see readWorkTable). When
// `steps` is given it receives every step built, the start pose first when
// the stream has one. The bytes are those of the text form.
std::optional<QByteArray> buildMotionStream(const WorkTable& table, int n, int units, int baud,
                                            std::vector<StreamStep>* steps,
                                            QString* error = nullptr);

// The stream of a block made piece by piece as it is asked for, so that what
// it holds does not grow with the block: the bytes of one step at a time.
// Opening reads and checks the whole block and measures every step without
// building it, so a block is refused for the same reasons, with the same
// error, as buildMotionStream refuses it, and its length and step map are
// known before the first piece. The pieces, one after the other, are the
// bytes buildMotionStream gives, whatever their sizes.
class StreamPieces
{
public:
    StreamPieces();
    ~StreamPieces();
    StreamPieces(const StreamPieces&) = delete;
    StreamPieces& operator=(const StreamPieces&) = delete;

    // A block's text, as buildMotionStream takes it (the pieces keep its
    // parsed cells).
    bool open(QStringView text, int n, int units, int baud, QString* error = nullptr);
    // A parsed block; `table` is read as the pieces are made and must stay
    // unchanged until the last one.
    bool open(const WorkTable& table, int n, int units, int baud, QString* error = nullptr);
    // Table columns firstColumn..firstColumn + n - 1 of `source`, as the
    // text of their rows 1..lastRow would give them: the same block, read
    // from the cells (see readColumns) without the text. The cells are read
    // again as the pieces are made, so `source` must stay unchanged until the
    // last one.
    bool open(const TextTable& source, int firstColumn, int n, int lastRow, int units, int baud,
              QString* error = nullptr);
    // Forgets the block; nothing is left to read.
    void close();

    // The whole stream's length in bytes.
    qsizetype length() const { return length_; }
    // Where each step lies in the stream, as buildMotionStream gives them.
    const std::vector<StreamStep>& steps() const { return steps_; }
    // The dT of every column of the block as read, column 1 first.
    const std::vector<float>& durations() const { return durations_; }
    // The bytes handed out so far.
    qsizetype position() const { return position_; }
    bool atEnd() const { return position_ >= length_; }

    // The next `max` bytes of the stream, fewer only at its end.
    QByteArray next(qsizetype max);

    // Builds steps firstStep..endStep - 1 of steps() on their own and hands
    // the bytes of each, in order, to `visit` (step index, bytes, size; none
    // for a step without commands): the bytes next() gives for them. Each
    // step's commands depend on its own columns only, so ranges may be built
    // at the same time on several threads, while nothing else reads the
    // pieces; the block must stay unchanged. False when the cells cannot be
    // read (the steps before were visited).
    bool buildSteps(std::size_t firstStep, std::size_t endStep,
                    const std::function<void(std::size_t, const char*, qsizetype)>& visit) const;

private:
    // Forgets the counted steps; false with the too-long reason.
    bool refuseTooLong(QString* error);

    struct State;
    std::unique_ptr<State> d_;
    std::unique_ptr<WorkTable> own_;
    std::vector<StreamStep> steps_;
    std::vector<float> durations_;
    qsizetype length_ = 0;
    qsizetype position_ = 0;
};

// Session form: builds at the configured baud rate for the configured units
// into s.motionStream, replacing what it held, and sets the progress bar to 0.
// On failure the stream is left empty and false is returned. When `steps` is
// given it receives where each step lies in the stream (as above).
bool generateStream(Session& s, QStringView text, int n, QString* error = nullptr,
                    std::vector<StreamStep>* steps = nullptr);

// Session form of the pieces: opens, at the configured baud rate for the
// configured units, the stream generateStream builds from the text of rows 1
// to lastRow of table columns firstColumn..firstColumn + n - 1, reading the
// cells in place. The stream is not kept: s.motionStream is emptied. On
// success the progress bar is set to 0.
bool openStream(Session& s, StreamPieces& pieces, int firstColumn, int n, int lastRow,
                QString* error = nullptr);

} // namespace kavrel
