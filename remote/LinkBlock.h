#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace kavrel {

// Received link text laid out as a table of at most MaxLines lines of at most
// MaxCells cells; whatever lies beyond is dropped. Cells are separated by TAB,
// lines by CR; a LF right after a CR belongs to the same line break, and a LF
// alone also ends a line, so text from peers that end lines either way lays
// out alike. Lines and cells are numbered from 1.
class LinkBlock
{
public:
    static constexpr int MaxLines = 259;
    static constexpr int MaxCells = 10;

    LinkBlock();

    void clear();
    // Clears the block, then lays `text` into it from line 1, cell 1.
    void layOut(QStringView text);

    // Out of range: the empty text.
    const QString& cell(int line, int cellNo) const;
    // Lines and cells the last text reached (within the bounds).
    int lines() const { return lines_; }
    int width() const { return width_; }

private:
    std::array<std::array<QString, MaxCells>, MaxLines> cells_;
    int lines_ = 0;
    int width_ = 0;
};

} // namespace kavrel
