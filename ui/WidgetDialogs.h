#pragma once

#include "core/FileDialogs.h"
#include "core/MessageBoxes.h"

#include <QFileDialog>
#include <QMessageBox>

class QWidget;

namespace kavrel {

// Message boxes of the window: QMessageBox with the icon, buttons and default
// button asked for, and the detail text behind "Show Details...".
class WidgetMessageBoxes : public MessageBoxes
{
public:
    explicit WidgetMessageBoxes(QWidget* parent) : parent_(parent) {}
    Answer ask(const Message& message) override;

    // The box as it would be shown, for inspection; ask() runs it.
    static void build(QMessageBox& box, const Message& message);
    static Answer answerOf(QMessageBox::StandardButton button, const Message& message);

private:
    QWidget* parent_;
};

// File dialogs of the window: Qt's own dialogs (never the desktop's, so that
// they behave alike everywhere) with the title, filters, default suffix and
// overwrite question asked for.
class WidgetFileDialogs : public FileDialogs
{
public:
    explicit WidgetFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<QString> openFile(const Request& request) override;
    std::optional<QString> saveFile(const Request& request) override;

    static void build(QFileDialog& dialog, const Request& request, bool save);

private:
    std::optional<QString> run(const Request& request, bool save);
    QWidget* parent_;
};

} // namespace kavrel
