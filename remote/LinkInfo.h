#pragma once

#include <QString>
#include <optional>

namespace kavrel {

// The topic and item of a conversation, taken from a clipboard's link
// information "application|topic!item".
struct LinkTarget
{
    // "application|document".
    QString topic;
    QString item;
    bool operator==(const LinkTarget&) const = default;

    // The part of the topic before its first "|".
    QString application() const { return topic.section(u'|', 0, 0); }
};

// - With "!": the item is what follows the first "!". The topic is the part up
//   to and including the first "|", followed by the document: when a "[" stands
//   between the "|" and the first "!", the document starts at that "[" (a
//   folder path in front of a bracketed document name is dropped:
//   Calc|C:\DATA\[ROBOT.XLS]Sheet1!R1C1:R9C1 gives Calc|[ROBOT.XLS]Sheet1 and
//   R1C1:R9C1); without one it is everything between the "|" and the "!".
// - Without "!" but with "|": the whole text is the topic, the item is empty.
// - Anything else, and any text without a "|" before its first "!" (it names
//   no application), gives nullopt: the conversation keeps its topic and item.
std::optional<LinkTarget> parseLinkInfo(const QString& info);

} // namespace kavrel
