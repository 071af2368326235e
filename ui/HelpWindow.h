#pragma once

#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace kavrel {

// The user guide in a window of its own: the Markdown pages of the guide
// folder, with their links and pictures, and Back, Forward and Contents.
// Nothing is fetched from the network; a web link goes to the desktop's
// browser.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The folder of the guide's pages (index.md first) this program reads:
    // the installed one (share/kavrel/guide beside the program's bin folder,
    // or in the system's data folders), else the one the build put beside the
    // program, else the source tree's. Empty when none is found.
    static QString guideFolder();

    // Shows the guide's contents page.
    void showContents();
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* home_ = nullptr;
};

} // namespace kavrel
