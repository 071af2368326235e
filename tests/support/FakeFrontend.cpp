#include "support/FakeFrontend.h"

namespace kavrel::test {

MessageBoxes::Answer FakeFrontend::ask(const Message& m)
{
    messages << m;
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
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

} // namespace kavrel::test
