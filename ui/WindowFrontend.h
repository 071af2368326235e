#pragma once

#include "core/EventPump.h"
#include "core/ProgressBar.h"
#include "core/StatusLine.h"
#include "core/TextBoxes.h"

#include <QElapsedTimer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace kavrel {

// The frontend interfaces the logic calls, on the main window's widgets: the
// status line, the dT, label and info boxes, the progress bar and the event
// pump of the busy loops.
class WindowFrontend : public StatusLine, public TextBoxes, public ProgressBar, public EventPump
{
public:
    struct Widgets
    {
        QLabel* status = nullptr;
        QLineEdit* dtBox = nullptr;
        QLineEdit* labelBox = nullptr;
        QPlainTextEdit* infoBox = nullptr;
        QProgressBar* progress = nullptr;
    };

    // The widgets come once the window has built them, before the logic runs.
    void setWidgets(const Widgets& widgets) { w_ = widgets; }

    void setStatus(const QString& text) override;
    QString status() const override;

    QString dtText() const override;
    void setDtText(const QString& text) override;
    QString labelText() const override;
    void setLabelText(const QString& text) override;
    // The info text keeps CR LF line breaks, as in the files.
    QString infoText() const override;
    void setInfoText(const QString& text) override;
    QString selectedText(Box box) const override;
    void replaceSelectedText(Box box, const QString& text) override;

    void setProgress(int percent) override;

    // Busy loops call this very often; events are handled every
    // PumpIntervalMs (painting itself keeps to the screen's pace). Input
    // is delivered too, for the window to drop (BusyInputGate) or to stop the
    // motion with: nothing typed or clicked waits to be carried out after it.
    void keepPainting() override;
    static constexpr int PumpIntervalMs = 3;
    // Runs the event loop until an event has been handled or `seconds` have
    // passed (a precise timer), so that a wait sleeps while the window paints
    // and a key press still reaches it at once.
    bool awaitEvents(double seconds) override;
    bool hasEventLoop() const override { return true; }
    bool paintingDue() const override;

private:
    Widgets w_;
    QElapsedTimer lastPump_;
};

} // namespace kavrel
