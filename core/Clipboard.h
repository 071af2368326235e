#pragma once

#include <QString>
#include <memory>

namespace kavrel {

class CopiedCells;

// What a clipboard holds: a text, or cells copied from a table whose text is
// made only when someone reads it (CopiedCells). Either way it stands for
// one text, text(); a copy shares the cells and whatever text they made.
class ClipboardContent
{
public:
    // The empty text.
    ClipboardContent() = default;
    ClipboardContent(const QString& text) : text_(text) {}
    explicit ClipboardContent(std::shared_ptr<const CopiedCells> cells);

    // Whether text() is empty, without making it.
    bool isEmpty() const;
    // The text; copied cells make theirs on the first call.
    QString text() const;
    // The copied cells, or null for a plain text.
    const std::shared_ptr<const CopiedCells>& cells() const { return cells_; }

private:
    QString text_;
    std::shared_ptr<const CopiedCells> cells_;
};

// The system clipboard as the editing and link code use it: plain text, and
// the link information of the last copy (which program, document and range
// the copied text came from) for a live link to that program.
//
// The text may be put as copied cells: the clipboard then offers the text
// and makes it only when a reader asks for it (another program, a clipboard
// manager, text() here). Taking the content and putting it back (the undo
// store does) makes no text. Whoever reads the text gets the same characters
// as if it had been put as a text.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Whether the clipboard holds a text (copied cells do, made or not).
    virtual bool hasText() const = 0;
    // What the clipboard holds: the text another program put there (read
    // now), or what this program put, copied cells as they were put.
    virtual ClipboardContent content() const = 0;
    // Replaces what the clipboard holds, and its link information, by
    // `content` (which carries no link information).
    virtual void setContent(const ClipboardContent& content) = 0;
    virtual void clear() = 0;
    // "application|topic!item"; empty when the last copy carried none.
    virtual bool hasLinkInfo() const = 0;
    virtual QString linkInfo() const = 0;

    // The text (empty when there is none); copied cells make theirs now.
    QString text() const { return content().text(); }
    void setText(const QString& text) { setContent(ClipboardContent(text)); }
};

// A clipboard that lives in memory, for the command-line tool and tests.
class MemoryClipboard : public Clipboard
{
public:
    bool hasText() const override { return hasText_; }
    ClipboardContent content() const override { return content_; }
    void setContent(const ClipboardContent& content) override
    {
        content_ = content;
        hasText_ = true;
        link_.clear();
    }
    void clear() override
    {
        content_ = ClipboardContent();
        link_.clear();
        hasText_ = false;
    }
    bool hasLinkInfo() const override { return !link_.isEmpty(); }
    QString linkInfo() const override { return link_; }
    // What another program's copy would leave: text with its link information.
    void setLinkedText(const QString& text, const QString& linkInfo)
    {
        content_ = ClipboardContent(text);
        hasText_ = true;
        link_ = linkInfo;
    }

private:
    ClipboardContent content_;
    QString link_;
    bool hasText_ = false;
};

} // namespace kavrel
