#pragma once

#include "core/Clipboard.h"
#include "core/EventPump.h"
#include "core/FileDialogs.h"
#include "core/MessageBoxes.h"
#include "core/ProgressBar.h"
#include "core/StatusLine.h"
#include "core/TextBoxes.h"

namespace kavrel {

// Everything through which the logic reaches the user. The main window
// implements it; tests and the command-line tool bring their own.
struct Frontend
{
    StatusLine& status;
    MessageBoxes& boxes;
    FileDialogs& dialogs;
    TextBoxes& texts;
    ProgressBar& progress;
    EventPump& pump;
    Clipboard& clipboard;
};

// A frontend with no user: remembers the status line and the box texts, answers
// every question with its default button and cancels every file dialog.
class HeadlessFrontend : public StatusLine,
                         public MessageBoxes,
                         public FileDialogs,
                         public TextBoxes,
                         public ProgressBar,
                         public EventPump
{
public:
    HeadlessFrontend() = default;
    Frontend frontend() { return Frontend{*this, *this, *this, *this, *this, *this, clipboard_}; }

    void setStatus(const QString& text) override { status_ = text; }
    QString status() const override { return status_; }
    Answer ask(const Message& m) override
    {
        if (m.buttons == Buttons::YesNoCancel && m.defaultButton == Answer::Ok)
            return Answer::Yes;
        return m.defaultButton;
    }
    std::optional<QString> openFile(const Request&) override { return std::nullopt; }
    std::optional<QString> saveFile(const Request&) override { return std::nullopt; }
    QString dtText() const override { return dt_; }
    void setDtText(const QString& t) override { dt_ = t; }
    QString labelText() const override { return label_; }
    void setLabelText(const QString& t) override { label_ = t; }
    QString infoText() const override { return info_; }
    void setInfoText(const QString& t) override { info_ = t; }
    void setProgress(int) override {}
    void keepPainting() override {}

private:
    MemoryClipboard clipboard_;
    QString status_;
    QString dt_ = QStringLiteral("0");
    QString label_ = QStringLiteral("Type here column label");
    QString info_;
};

} // namespace kavrel
