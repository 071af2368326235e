#pragma once

#include "core/SessionState.h"

#include <QObject>
#include <optional>
#include <utility>

namespace kavrel::test {

// Records the focus requests and counts the change announcements of one
// SessionState.
class StateSpy
{
public:
    using Focus = std::pair<FocusTarget, int>;

    explicit StateSpy(SessionState& state)
    {
        focusConnection_ = QObject::connect(
            &state, &SessionState::focusRequested, &state, [this](FocusTarget t, int bar) {
                focus = Focus{t, t == FocusTarget::DragBar ? bar : 0};
            });
        changeConnection_ =
            QObject::connect(&state, &SessionState::changed, &state, [this] { ++changes; });
    }
    ~StateSpy()
    {
        QObject::disconnect(focusConnection_);
        QObject::disconnect(changeConnection_);
    }
    StateSpy(const StateSpy&) = delete;
    StateSpy& operator=(const StateSpy&) = delete;

    static Focus table() { return {FocusTarget::StepTable, 0}; }
    static Focus bar(int i) { return {FocusTarget::DragBar, i}; }

    // The last focus request; reset it to see whether another one comes.
    std::optional<Focus> focus;
    int changes = 0;

private:
    QMetaObject::Connection focusConnection_;
    QMetaObject::Connection changeConnection_;
};

} // namespace kavrel::test
