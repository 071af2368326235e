/*
 * Stands in for the person at the window: each question or file dialog is recorded, then answered
 * from the front of a scripted queue. Open and save dialogs draw on the same queue, so a test
 * scripts its choices in the order the dialogs appear. Selections are clamped to their text when
 * used, not when stored.
 */
#include "support/FakeFrontend.h"

#include <algorithm>

namespace kavrel::test {

MessageBoxes::Answer FakeFrontend::ask(const Message& m)
{
    messages << m;
    if (onPaint)
        onPaint(); // the window paints under the box
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // Ok is no button of such a box, so that default is answered as Yes.
    if (m.buttons == Buttons::YesNoCancel && m.defaultButton == Answer::Ok)
        return Answer::Yes;
    return m.defaultButton;
}

std::optional<QString> FakeFrontend::openFile(const Request& r)
{
    openRequests << r;
    if (files.empty())
        return std::nullopt;
    std::optional<QString> f = std::move(files.front());
    files.pop_front();
    return f;
}

std::optional<QString> FakeFrontend::saveFile(const Request& r)
{
    saveRequests << r;
    if (files.empty())
        return std::nullopt;
    std::optional<QString> f = std::move(files.front());
    files.pop_front();
    return f;
}

namespace {

// (5, 10) in a text of 7 characters becomes (5, 2).
QPair<qsizetype, qsizetype> clamped(QPair<qsizetype, qsizetype> sel, const QString& text)
{
    const qsizetype start = std::clamp<qsizetype>(sel.first, 0, text.size());
    return {start, std::clamp<qsizetype>(sel.second, 0, text.size() - start)};
}

} // namespace

QString FakeFrontend::selectedText(Box box) const
{
    const QString& text = box == Box::Info ? info : label;
    const auto sel = clamped(box == Box::Info ? infoSelection : labelSelection, text);
    return text.mid(sel.first, sel.second);
}

void FakeFrontend::replaceSelectedText(Box box, const QString& t)
{
    QString& text = box == Box::Info ? info : label;
    auto& selection = box == Box::Info ? infoSelection : labelSelection;
    const auto sel = clamped(selection, text);
    text.replace(sel.first, sel.second, t);
    selection = {sel.first + t.size(), 0};
}

} // namespace kavrel::test
