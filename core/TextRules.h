#pragma once

#include <QString>

// What texts may hold so that every saved sequence and configuration reads back.
// The files end a text item at a double quote and split cells at TAB and CR, so
// these never reach a file: a double quote becomes an apostrophe, and control
// characters inside one-line texts become blanks.
namespace kavrel::text {

// A column label: codes below 32, 127 to 159 and above 255 become blanks, a
// double quote an apostrophe. The length never changes.
QString filterLabel(const QString& label);

// A servo caption: TAB, CR, LF and other control codes become blanks, a double
// quote an apostrophe.
QString filterCaption(const QString& caption);

// The info text: line breaks stay (CR LF pairs), a double quote becomes an
// apostrophe.
QString filterInfo(const QString& info);

// Text from outside (a cell, a file name, a peer's message) as a message
// quotes it on the status line, in a message box or on a terminal: control
// characters and the invisible characters that change how text is shown
// (format characters such as the direction overrides, line and paragraph
// separators, halves of broken surrogate pairs) become visible escapes, so
// that nothing in the text can act on the terminal or hide what it says. TAB,
// LF and CR read \t, \n, \r; other characters below 256 \xHH (ESC is
// \x1b); the rest \u{HHHH}. Everything else stays as it is. For messages
// only: what is stored is never changed.
QString printable(QStringView text);

} // namespace kavrel::text
