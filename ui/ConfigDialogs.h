#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace kavrel {

class Session;

// The configuration dialogs as the main window's menu items open them: each
// runs its dialog modally through `run` and then what follows its closing.
namespace configdialogs {

using Runner = std::function<int(QDialog&)>;

// Limits...: OK stores the limits and, On Line, runs Off Line then On Line.
void limits(Session& s, QWidget* parent, const Runner& run);
// Home...: Refresh Robot after the dialog, by OK or Cancel.
void home(Session& s, QWidget* parent, const Runner& run);
// Speed...
void velocity(Session& s, QWidget* parent, const Runner& run);
// Caption...
void captions(Session& s, QWidget* parent, const Runner& run);
// Multiple SSCs...: applyUnitCount after the dialog, by OK or Cancel.
void sscCount(Session& s, QWidget* parent, const Runner& run);

} // namespace configdialogs
} // namespace kavrel
