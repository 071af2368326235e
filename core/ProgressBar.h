#pragma once

namespace kavrel {

// ProgressBar1, 0 to 100, 0 when idle.
class ProgressBar
{
public:
    virtual ~ProgressBar() = default;
    virtual void setProgress(int percent) = 0;
};

} // namespace kavrel
