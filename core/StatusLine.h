#pragma once

#include <QString>

namespace kavrel {

// The first panel of the status bar, where every operation reports.
class StatusLine
{
public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual QString status() const = 0;
};

} // namespace kavrel
