#pragma once

#include <QString>
#include <functional>

namespace kavrel {

// The client end of a conversation with a peer program about one item of one
// of its topics. The link logic (CommandLink) drives it; the program's transport
// is LocalLinkTransport, tests use a fake.
//
// The state is the conversation's mode. Leaving None opens the conversation
// with the topic and item set before, unless it is open on them already;
// going back to None stops everything the conversation does for the program
// (no text is delivered, pokes are refused) but keeps the connection, so that
// the None - Manual - Automatic round of every poke costs nothing. close()
// ends the conversation for good.
class LinkTransport
{
public:
    enum class State
    {
        None,
        Manual,
        Automatic
    };

    virtual ~LinkTransport() = default;

    // topic: "application|document"; item: a range of the document, maybe empty.
    virtual void setTarget(const QString& topic, const QString& item) = 0;
    // False (and `failed` not called) when no conversation could be opened; the
    // state then stays None and lastError() says why.
    virtual bool setState(State s) = 0;
    virtual State state() const = 0;
    // The link text. Writing it sends nothing; with the state None no
    // conversation sees it.
    virtual void setLinkText(const QString& text) = 0;
    virtual QString linkText() const = 0;
    // Sends the link text to the peer's item (state Manual or Automatic).
    virtual bool poke() = 0;
    virtual void close() = 0;
    virtual QString lastError() const = 0;

    // The peer's item changed: its new text. Delivered whenever the
    // conversation is open, whatever the state; the link keeps it until the
    // state is Automatic again.
    std::function<void(const QString& text)> textArrived;
    // The conversation broke (the peer closed it, refused it, sent garbage or
    // vanished); reported once, with the state already None.
    std::function<void(const QString& reason)> failed;
};

} // namespace kavrel
