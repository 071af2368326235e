/*
 * Answers for a clipboard's content from the copied cells whenever there are any, else from the
 * plain text.
 */
#include "core/Clipboard.h"

#include "core/CopiedCells.h"

namespace kavrel {

ClipboardContent::ClipboardContent(std::shared_ptr<const CopiedCells> cells)
    : cells_(std::move(cells))
{
}

bool ClipboardContent::isEmpty() const
{
    return cells_ ? cells_->isEmpty() : text_.isEmpty();
}

QString ClipboardContent::text() const
{
    return cells_ ? cells_->text() : text_;
}

} // namespace kavrel
