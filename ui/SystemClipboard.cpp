#include "ui/SystemClipboard.h"

#include "core/CopiedCells.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kavrel {

namespace {

const QString plainText = QStringLiteral("text/plain");

// Copied cells as the clipboard's data: plain text, as QMimeData::setText
// would offer it, made when first asked for. The cells are shared, so they
// outlive the table and the session (the hand-over to a clipboard manager
// runs while the application ends).
class CopiedCellsData : public QMimeData
{
public:
    explicit CopiedCellsData(std::shared_ptr<const CopiedCells> cells) : cells_(std::move(cells)) {}
    const std::shared_ptr<const CopiedCells>& cells() const { return cells_; }

    QStringList formats() const override { return {plainText}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == plainText; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != plainText)
            return QMimeData::retrieveData(mimeType, type);
        // The form setText stores; QMimeData turns it into the bytes asked for.
        return cells_->text();
    }

private:
    std::shared_ptr<const CopiedCells> cells_;
};

const QMimeData* data()
{
    const QClipboard* c = QGuiApplication::clipboard();
    return c ? c->mimeData() : nullptr;
}

} // namespace

bool SystemClipboard::hasText() const
{
    const QMimeData* d = data();
    return d && d->hasText();
}

ClipboardContent SystemClipboard::content() const
{
    const QMimeData* d = data();
    if (!d)
        return ClipboardContent();
    // While this program owns the clipboard, the platform hands back the
    // data it was given.
    if (const auto* ours = dynamic_cast<const CopiedCellsData*>(d))
        return ClipboardContent(ours->cells());
    return ClipboardContent(d->text());
}

void SystemClipboard::setContent(const ClipboardContent& content)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return;
    if (content.cells())
        c->setMimeData(new CopiedCellsData(content.cells()));
    else
        c->setText(content.text());
}

void SystemClipboard::clear()
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->clear();
}

bool SystemClipboard::hasLinkInfo() const
{
    const QMimeData* d = data();
    return d && d->hasFormat(linkMimeType()) && !d->data(linkMimeType()).isEmpty();
}

QString SystemClipboard::linkInfo() const
{
    const QMimeData* d = data();
    if (!d || !d->hasFormat(linkMimeType()))
        return QString();
    return QString::fromUtf8(d->data(linkMimeType())).trimmed();
}

} // namespace kavrel
