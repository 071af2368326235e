#pragma once

#include "core/Clipboard.h"

#include <QString>

namespace kavrel {

// The desktop's clipboard. Link information travels beside the text under a
// MIME type of its own, so a program that wants a live link offers both.
//
// Copied cells are offered as plain text whose characters are made when a
// reader asks for them (another program pasting, a clipboard manager taking
// them, the hand-over to a clipboard manager when the program ends): the
// desktop asks the clipboard's owner for its data only then. While the
// clipboard still holds them, content() gives the cells back as they were
// put.
class SystemClipboard : public Clipboard
{
public:
    // "application|topic!item", UTF-8.
    static QString linkMimeType() { return QStringLiteral("application/x-kavrel-link"); }

    bool hasText() const override;
    ClipboardContent content() const override;
    void setContent(const ClipboardContent& content) override;
    void clear() override;
    bool hasLinkInfo() const override;
    QString linkInfo() const override;
};

} // namespace kavrel
