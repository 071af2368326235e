#pragma once

#include <QString>

namespace kavrel {

// Modal message boxes and their answers.
class MessageBoxes
{
public:
    enum class Icon { None, Exclamation, Stop, Question, Information };
    enum class Buttons { Ok, OkCancel, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Message
    {
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        // The button that Enter chooses; Ok/Yes when left as Ok.
        Answer defaultButton = Answer::Ok;
        // Extra text shown on request (system reasons, hints); may be empty.
        QString detail;
    };

    virtual ~MessageBoxes() = default;
    virtual Answer ask(const Message& message) = 0;
};

} // namespace kavrel
