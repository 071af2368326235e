#pragma once

#include "core/Frontend.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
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
                     public ControlStates,
                     public ProgressBar,
                     public EventPump
{
public:
    Frontend frontend()
    {
        return Frontend{*this, *this, *this, *this, *this, *this, *this, clipboard};
    }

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
    QString selectedText(Control box) const override;
    void replaceSelectedText(Control box, const QString& text) override;

    // ControlStates
    void setEnabled(Control c, bool e) override { enabled[c] = e; }
    void setChecked(Control c, bool on) override { checked[c] = on; }
    void setVisible(Control c, bool v) override { visible[c] = v; }
    void setCaption(Control c, const QString& t) override { captions[c] = t; }
    void setSlider(Control c, int value, int maximum) override { sliders[c] = {value, maximum}; }
    void setColour(Control c, std::uint32_t rgb) override { colours[c] = rgb; }
    void setFocus(Control c) override { focus = c; }
    void setWindowTitle(const QString& t) override { windowTitle = t; }

    // ProgressBar, EventPump
    void setProgress(int p) override { progressHistory << p; }
    void keepPainting() override { ++pumps; }

    // A control's state as last set; `fallback` when never set.
    bool isEnabled(Control c, bool fallback = true) const { return enabled.value(c, fallback); }
    bool isChecked(Control c, bool fallback = false) const { return checked.value(c, fallback); }
    bool isVisible(Control c, bool fallback = true) const { return visible.value(c, fallback); }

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
    QMap<Control, bool> enabled;
    QMap<Control, bool> checked;
    QMap<Control, bool> visible;
    QMap<Control, QString> captions;
    QMap<Control, QPair<int, int>> sliders;
    QMap<Control, std::uint32_t> colours;
    std::optional<Control> focus;
    QString windowTitle;
    QList<int> progressHistory;
    int pumps = 0;
    // The clipboard: scripted with setText / setLinkedText.
    MemoryClipboard clipboard;
};

} // namespace kavrel::test
