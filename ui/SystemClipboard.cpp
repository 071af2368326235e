#include "ui/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kavrel {

namespace {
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

QString SystemClipboard::text() const
{
    const QMimeData* d = data();
    return d ? d->text() : QString();
}

void SystemClipboard::setText(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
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
