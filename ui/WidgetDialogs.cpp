/*
 * Turns the logic's message and file requests into Qt dialogs, and the dialogs' results back into
 * the logic's answers. In both classes a static build() sets up a dialog without showing it. The
 * calling method then runs exec(), which blocks in a nested event loop until the user is done, and
 * translates the outcome. Each dialog lives on the stack for one call, so only the parent widget
 * is shared between calls.
 */
#include "ui/WidgetDialogs.h"

#include "ui/FileFilter.h"

#include <QFileInfo>

namespace kavrel {

void WidgetMessageBoxes::build(QMessageBox& box, const Message& m)
{
    box.setWindowTitle(m.title);
    // The logic separates lines with CR, as its texts are stored.
    QString text = m.text;
    // The pairs go first: with lone CRs replaced before them, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // Plain text: what a message quotes is never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (m.icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QMessageBox::StandardButton def = QMessageBox::Ok;
    QMessageBox::StandardButton esc = QMessageBox::Ok;
    switch (m.buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // A default that is not among the box's buttons falls back to the first one: Answer::No
        // gives Ok here.
        def = m.defaultButton == Answer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok;
        esc = QMessageBox::Cancel;
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        def = m.defaultButton == Answer::No       ? QMessageBox::No
              : m.defaultButton == Answer::Cancel ? QMessageBox::Cancel
                                                  : QMessageBox::Yes;
        esc = QMessageBox::Cancel;
        break;
    }
    // Both calls look the button up among those already in the box, so they must follow
    // setStandardButtons().
    box.setDefaultButton(def);
    box.setEscapeButton(esc);
    if (!m.detail.isEmpty())
        box.setDetailedText(m.detail);
}

MessageBoxes::Answer WidgetMessageBoxes::answerOf(QMessageBox::StandardButton b, const Message& m)
{
    switch (b) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Closed without a button: the escape choice.
        return m.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

MessageBoxes::Answer WidgetMessageBoxes::ask(const Message& m)
{
    QMessageBox box(parent_);
    build(box, m);
    // With standard buttons only, exec() returns the StandardButton value of the one clicked,
    // which makes the cast below valid.
    const int r = box.exec();
    return answerOf(static_cast<QMessageBox::StandardButton>(r), m);
}

void WidgetFileDialogs::build(QFileDialog& d, const Request& r, bool save)
{
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setWindowTitle(r.title);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(r.filter);
    if (!filters.isEmpty())
        d.setNameFilters(filters);
    d.setDefaultSuffix(plainSuffix(r.defaultSuffix));
    // Qt asks before overwriting unless told otherwise, so only the refusal needs setting.
    if (save && !r.confirmOverwrite)
        d.setOption(QFileDialog::DontConfirmOverwrite);
    // An existing folder is opened itself. Any other path counts as a file, even if it does not
    // exist yet: "/data/a.txt" opens "/data" with "a.txt" filled in.
    if (!r.initialPath.isEmpty()) {
        const QFileInfo fi(r.initialPath);
        if (fi.isDir()) {
            d.setDirectory(fi.absoluteFilePath());
        } else {
            d.setDirectory(fi.absolutePath());
            d.selectFile(fi.fileName());
        }
    }
}

std::optional<QString> WidgetFileDialogs::run(const Request& r, bool save)
{
    QFileDialog d(parent_);
    build(d, r, save);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    // Both file modes set in build() allow a single choice, so the first entry is the whole
    // result.
    const QStringList files = d.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.front();
}

std::optional<QString> WidgetFileDialogs::openFile(const Request& r)
{
    return run(r, false);
}

std::optional<QString> WidgetFileDialogs::saveFile(const Request& r)
{
    return run(r, true);
}

} // namespace kavrel
