#include "ui/WindowFrontend.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

namespace kavrel {

namespace {

// The info box shows line breaks as the editor does: LF only.
QString shownText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

} // namespace

void WindowFrontend::setStatus(const QString& text)
{
    w_.status->setText(text);
}

QString WindowFrontend::status() const
{
    return w_.status->text();
}

QString WindowFrontend::dtText() const
{
    return w_.dtBox->text();
}

void WindowFrontend::setDtText(const QString& text)
{
    w_.dtBox->setText(text);
}

QString WindowFrontend::labelText() const
{
    return w_.labelBox->text();
}

void WindowFrontend::setLabelText(const QString& text)
{
    w_.labelBox->setText(text);
}

QString WindowFrontend::infoText() const
{
    QString t = w_.infoBox->toPlainText();
    t.replace(u'\n', QStringLiteral("\r\n"));
    return t;
}

void WindowFrontend::setInfoText(const QString& text)
{
    w_.infoBox->setPlainText(shownText(text));
}

QString WindowFrontend::selectedText(Box box) const
{
    if (box != Box::Info)
        return w_.labelBox->selectedText();
    QString t = w_.infoBox->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return t;
}

void WindowFrontend::replaceSelectedText(Box box, const QString& text)
{
    if (box != Box::Info) {
        w_.labelBox->insert(text);
        return;
    }
    QTextCursor c = w_.infoBox->textCursor();
    c.insertText(shownText(text));
    w_.infoBox->setTextCursor(c);
}

void WindowFrontend::setProgress(int percent)
{
    w_.progress->setValue(std::clamp(percent, 0, 100));
}

bool WindowFrontend::paintingDue() const
{
    // Every few milliseconds: often enough that Esc stops the robot within
    // a byte or two of line time.
    return !lastPump_.isValid() || lastPump_.elapsed() >= PumpIntervalMs;
}

void WindowFrontend::keepPainting()
{
    if (!paintingDue())
        return;
    lastPump_.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WindowFrontend::awaitEvents(double seconds)
{
    const int ms = static_cast<int>(seconds * 1000.0);
    if (ms < 1)
        return false;
    // The timer's event ends the wait if nothing else comes first.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Events posted by what was just handled (a key a timer sends on) are
    // handled too, before the caller writes again.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_.restart();
    return true;
}

} // namespace kavrel
