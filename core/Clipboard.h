#pragma once

#include <QString>

namespace kavrel {

// The system clipboard as the editing and link code use it: plain text, and
// the link information of the last copy (which program, document and range
// the copied text came from) for a live link to that program.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual bool hasText() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void clear() = 0;
    // "application|topic!item"; empty when the last copy carried none.
    virtual bool hasLinkInfo() const = 0;
    virtual QString linkInfo() const = 0;
};

// A clipboard that lives in memory, for the command-line tool and tests.
class MemoryClipboard : public Clipboard
{
public:
    bool hasText() const override { return hasText_; }
    QString text() const override { return text_; }
    void setText(const QString& text) override
    {
        text_ = text;
        hasText_ = true;
        link_.clear();
    }
    void clear() override
    {
        text_.clear();
        link_.clear();
        hasText_ = false;
    }
    bool hasLinkInfo() const override { return !link_.isEmpty(); }
    QString linkInfo() const override { return link_; }
    // What another program's copy would leave: text with its link information.
    void setLinkedText(const QString& text, const QString& linkInfo)
    {
        text_ = text;
        hasText_ = true;
        link_ = linkInfo;
    }

private:
    QString text_;
    QString link_;
    bool hasText_ = false;
};

} // namespace kavrel
