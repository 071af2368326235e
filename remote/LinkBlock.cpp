/*
 * Cuts the text into cells in one pass, copying each as its TAB or line break is reached, so the
 * block does not depend on the text afterwards.
 */
#include "remote/LinkBlock.h"

namespace kavrel {

LinkBlock::LinkBlock() = default;

void LinkBlock::clear()
{
    // Lines from lines_ on hold no text, so emptying the used ones is enough.
    for (int l = 0; l < lines_; ++l)
        for (QString& c : cells_[static_cast<std::size_t>(l)])
            c.clear();
    lines_ = 0;
    width_ = 0;
}

void LinkBlock::layOut(QStringView text)
{
    clear();
    if (text.isEmpty())
        return;
    int line = 0;
    int cellNo = 0;
    qsizetype start = 0;
    auto put = [&](qsizetype end) {
        // A cell beyond MaxCells is dropped while cellNo counts on, so it cannot overwrite a kept
        // one.
        if (line < MaxLines && cellNo < MaxCells) {
            cells_[static_cast<std::size_t>(line)][static_cast<std::size_t>(cellNo)] =
                text.mid(start, end - start).toString();
            lines_ = std::max(lines_, line + 1);
            width_ = std::max(width_, cellNo + 1);
        }
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && line < MaxLines; ++i) {
        const QChar c = text[i];
        if (c == u'\t') {
            put(i);
            ++cellNo;
            start = i + 1;
        } else if (c == u'\r' || c == u'\n') {
            put(i);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++line;
            cellNo = 0;
            start = i + 1;
        }
    }
    // A break or TAB at the very end adds no empty cell: "A\r" is one line.
    if (line < MaxLines && start < n)
        put(n);
}

const QString& LinkBlock::cell(int line, int cellNo) const
{
    static const QString empty;
    if (line < 1 || line > MaxLines || cellNo < 1 || cellNo > MaxCells)
        return empty;
    return cells_[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(cellNo - 1)];
}

} // namespace kavrel
