/*
 * Finds the guide's folder on disk and shows its Markdown pages in a text browser, which holds the
 * page history. The buttons are wired straight to the browser: its slots do the moves, and its
 * availability signals enable Back and Forward, so the window keeps no history state itself. The
 * folder is looked up again whenever the contents page is asked for, so a guide installed
 * meanwhile is found on the next click. When there is none, a built-in text takes the page's
 * place.
 */
#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// The empty name is refused first because QDir takes it for the current folder, where an unrelated
// index.md could pass for the guide.
bool hasGuide(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("index.md"))).isFile();
}

} // namespace

QString HelpWindow::guideFolder()
{
    QStringList candidates;
    const QDir bin(QCoreApplication::applicationDirPath());
    // Installed (prefix/bin/kavrel and prefix/share/kavrel/guide), or the
    // copy the build puts in the build folder's share/ beside app/ and tests/.
    candidates << bin.filePath(QStringLiteral("../share/kavrel/guide"));
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << QDir(data).filePath(QStringLiteral("kavrel/guide"));
#ifdef KAVREL_SOURCE_GUIDE
    // Run from a build folder: the source tree's pages.
    candidates << QStringLiteral(KAVREL_SOURCE_GUIDE);
#endif
    // The first candidate with an index.md wins, so the order of the list above is the order of
    // preference. The canonical path drops the "..": /usr/bin/../share/kavrel/guide comes back as
    // /usr/share/kavrel/guide.
    for (const QString& c : candidates)
        if (hasGuide(c))
            return QDir(c).canonicalPath();
    return QString();
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Kavrel Help"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    back_ = new QToolButton(this);
    back_->setText(QStringLiteral("&Back"));
    back_->setObjectName(QStringLiteral("cmdBack"));
    forward_ = new QToolButton(this);
    forward_->setText(QStringLiteral("&Forward"));
    forward_->setObjectName(QStringLiteral("cmdForward"));
    home_ = new QToolButton(this);
    home_->setText(QStringLiteral("&Contents"));
    home_->setObjectName(QStringLiteral("cmdContents"));
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(home_);
    bar->addStretch(1);
    lay->addLayout(bar);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("txtHelp"));
    // Web links go to the desktop's browser; the guide's own pages stay here.
    browser_->setOpenExternalLinks(true);
    lay->addWidget(browser_, 1);
    // A new browser has no history to announce, so both start disabled and wait for the
    // availability signals below.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home_, &QToolButton::clicked, this, &HelpWindow::showContents);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    // Runs for links, Back and Forward alike, once the new page is loaded, so the title read here
    // is the new page's.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Kavrel Help")
                                       : title + QStringLiteral(" - Kavrel Help"));
    });
    resize(760, 640);
}

void HelpWindow::showContents()
{
    const QString folder = guideFolder();
    if (folder.isEmpty()) {
        browser_->setMarkdown(
            QStringLiteral("# The guide is not installed\n\nKavrel looks for its guide in "
                           "`share/kavrel/guide` beside its program folder and in the "
                           "system's data folders (such as `/usr/share/kavrel/guide`). "
                           "The README that comes with the program describes it as well."));
        return;
    }
    browser_->setSearchPaths({folder});
    // The type is given explicitly, so the page is read as Markdown without a guess from its name.
    browser_->setSource(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("index.md"))),
                        QTextDocument::MarkdownResource);
}

} // namespace kavrel
