#pragma once

#include "core/Frontend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

namespace kavrel::test {

// A frontend for tests: records everything the logic shows and answers
// questions and file dialogs from scripted queues. An unscripted question is
// answered with its default button, an unscripted file dialog is cancelled;
// both are recorded so that a test can check what was asked.
class FakeFrontend : public StatusLine,
                     public MessageBoxes,
                     public FileDialogs,
                     public TextBoxes,
                     public ProgressBar,
                     public EventPump
{
public:
    Frontend frontend() { return Frontend{*this, *this, *this, *this, *this, *this, clipboard}; }

    // Scripting
    void answerNext(Answer a) { answers.push_back(a); }
    void chooseFile(const QString& path) { files.push_back(path); }
    void cancelNextDialog() { files.push_back(std::nullopt); }

    // StatusLine
    void setStatus(const QString& text) override
    {
        statusText = text;
        statusHistory << text;
    }
    QString status() const override { return statusText; }

    // MessageBoxes
    Answer ask(const Message& m) override;

    // FileDialogs
    std::optional<QString> openFile(const Request& r) override;
    std::optional<QString> saveFile(const Request& r) override;

    // TextBoxes
    QString dtText() const override { return dt; }
    void setDtText(const QString& t) override { dt = t; }
    QString labelText() const override { return label; }
    void setLabelText(const QString& t) override
    {
        label = t;
        labelSelection = {0, 0};
    }
    QString infoText() const override { return info; }
    void setInfoText(const QString& t) override
    {
        info = t;
        infoSelection = {0, 0};
    }
    // The boxes' selections (start, length), clamped to their texts; setting
    // a text leaves nothing selected.
    QString selectedText(Box box) const override;
    void replaceSelectedText(Box box, const QString& text) override;

    // ProgressBar, EventPump
    void setProgress(int p) override { progressHistory << p; }
    void keepPainting() override
    {
        ++pumps;
        if (onPaint)
            onPaint();
    }
    // With eventLoop set, the pump acts as a window's: painting is always
    // due, and awaitEvents hands events over (onPaint) and then says that
    // the caller is to sleep on its clock.
    bool hasEventLoop() const override { return eventLoop; }
    bool paintingDue() const override { return eventLoop; }
    bool awaitEvents(double) override
    {
        if (eventLoop && onPaint)
            onPaint();
        return false;
    }
    bool eventLoop = false;

    std::deque<Answer> answers;
    std::deque<std::optional<QString>> files;
    QList<Message> messages;
    QList<Request> openRequests;
    QList<Request> saveRequests;

    QString statusText;
    QStringList statusHistory;
    QString dt = QStringLiteral("0");
    QString label = QStringLiteral("Type here column label");
    QString info;
    QPair<qsizetype, qsizetype> labelSelection{0, 0};
    QPair<qsizetype, qsizetype> infoSelection{0, 0};
    QList<int> progressHistory;
    int pumps = 0;
    // Called at every keepPainting and at every message box: the moments the
    // window would paint.
    std::function<void()> onPaint;
    // The clipboard: scripted with setText / setLinkedText.
    MemoryClipboard clipboard;
};

} // namespace kavrel::test
