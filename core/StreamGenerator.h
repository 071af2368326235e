#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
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

// What opening a block's stream in pieces learns from the block's cells
// besides its dT and tT rows, gathered column by column by whoever reads the
// cells anyway (the autotime of every step, or the opening itself on several
// threads): the In codes, how many servos move into the next column and
// through the next two, and whether every cell of rows 1 and 4.. is a number
// and every position fits a command. It stands for the cells as they were
// read: rows 1 and 4.. of the block must not change before the stream is
// opened from it.
class BlockCells
{
public:
    BlockCells() = default;
    BlockCells(const BlockCells&) = delete;
    BlockCells& operator=(const BlockCells&) = delete;

    // Readies the facts of table columns firstColumn..firstColumn + n - 1,
    // rows 1..3 + 8 x units, every column still to be taken. Units outside
    // 1..32 leave nothing usable.
    void reset(int firstColumn, int n, int units);
    // Forgets the block: nothing usable.
    void clear() { reset(0, 0, 0); }

    // Block column c (1..n) read: rows 1..3 + 8 x units at `cells[0..]`, and
    // likewise the block's next two columns at `next` and `afterNext` (null
    // past the block's end). Rows 2 and 3 are not looked at. `readable`:
    // every cell of rows 1 and 4.. of column c is a number. Columns may be
    // taken on several threads at once, each column once.
    void take(int c, const float* cells, const float* next, const float* afterNext, bool readable);

    // Reads every column of the block from `source` (on several threads for
    // a long block) and takes it.
    void gather(const TextTable& source);
    // The fewest columns worth a thread of their own when a block is read.
    static constexpr int PartColumns = 512;

    int firstColumn() const { return firstColumn_; }
    int columns() const { return n_; }
    int units() const { return units_; }
    // Whether the block was taken whole and nothing in it stops the
    // opening: the stream may be opened from these facts.
    bool usable() const;
    // Whether these facts stand for table columns firstColumn..firstColumn
    // + n - 1 of `units` units and may be opened from.
    bool covers(int firstColumn, int n, int units) const
    {
        return usable() && firstColumn == firstColumn_ && n == n_ && units == units_;
    }

private:
    friend class StreamPieces;
    int firstColumn_ = 0;
    int n_ = 0;
    int units_ = 0;
    std::atomic<bool> refused_{true};
    // Per block column c at [c - 1]: its In code as read (NaN until the
    // column is taken), the servos whose
    // position differs in column c + 1, and those whose position differs in
    // c + 1 or c + 2 (0 where the block has no such columns).
    std::vector<float> codes_;
    std::vector<std::uint16_t> moving_;
    std::vector<std::uint16_t> movingThree_;
};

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
    // The same block of `source`, `cells` gathered from it: only the dT and
    // tT rows are read again (the dT cells as they are now). The outcome is
    // that of the form above; without usable facts it is that form.
    bool open(const TextTable& source, const BlockCells& cells, int lastRow, int baud,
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
    // The table form read column window by column window on this thread.
    bool openInWindows(const TextTable& source, int firstColumn, int n, int lastRow, int units,
                       int baud, QString* error);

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
// success the progress bar is set to 0. `cells`, when given and gathered
// for that block (by the autotime that timed it), spare reading its cells
// again.
bool openStream(Session& s, StreamPieces& pieces, int firstColumn, int n, int lastRow,
                QString* error = nullptr, const BlockCells* cells = nullptr);

} // namespace kavrel
