#pragma once

#include "core/Clipboard.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/MainWindow.h"

#include <QDialog>
#include <QTest>
#include <functional>
#include <memory>

namespace kavrel::test {

// A main window for tests of the dialogs it opens: questions and file choices
// go to `fake`, the clipboard lives in memory, no port number reaches a
// device, and every dialog is shown, handed to `drive` (when set) and then
// cancelled unless `drive` has closed it.
struct DialogWindowRig
{
    FakeFrontend fake;
    NoDevicePorts noDevices;
    MemoryClipboard clipboard;
    std::unique_ptr<MainWindow> window;
    std::function<void(QDialog&)> drive;

    // Builds and shows the window; false when it could not be shown.
    bool open()
    {
        fake = {};
        clipboard.clear();
        drive = {};
        MainWindow::Options o;
        o.boxes = &fake;
        o.dialogs = &fake;
        o.devicePort = &noDevices;
        o.clipboard = &clipboard;
        o.runDialog = [this](QDialog& d) {
            d.show();
            if (drive)
                drive(d);
            if (d.isVisible())
                d.reject();
            return d.result();
        };
        window = std::make_unique<MainWindow>(o);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    void close()
    {
        window.reset();
        drive = {};
    }
};

} // namespace kavrel::test
