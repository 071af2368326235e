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

} // namespace kavrel::text
