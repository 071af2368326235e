#pragma once

#include "core/Clipboard.h"

#include <QString>

namespace kavrel {

// The desktop's clipboard. Link information travels beside the text under a
// MIME type of its own, so a program that wants a live link offers both.
class SystemClipboard : public Clipboard
{
public:
    // "application|topic!item", UTF-8.
    static QString linkMimeType() { return QStringLiteral("application/x-kavrel-link"); }

    bool hasText() const override;
    QString text() const override;
    void setText(const QString& text) override;
    void clear() override;
    bool hasLinkInfo() const override;
    QString linkInfo() const override;
};

} // namespace kavrel
