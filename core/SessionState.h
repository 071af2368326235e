#pragma once

#include "core/RobotConfig.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

namespace kavrel {

// Where the logic asks the window to put the keyboard focus. A request, not a
// widget: the window decides which of its controls stands for the target.
enum class FocusTarget
{
    StepTable,
    DtBox,
    LabelBox,
    // One of the drag panel's eight bars; the bar index comes with the request.
    DragBar
};

// Which commands the Edit menu offers: the table's column and cell commands,
// the three text commands of the label or the info box, or none of them (any
// other control has the focus).
enum class EditMenuMode
{
    Table,
    Label,
    Info,
    Hidden
};

// How a drag bar is highlighted: plain, active (it has the focus, or its last
// change stayed inside the servo's limits), or cut (its last change had to be
// cut at a limit).
enum class BarHighlight
{
    Plain,
    Active,
    Cut
};

// What the user sees of the session outside the step table and the text boxes:
// the window title, which file commands are possible, the operation mode, the
// speed level, the drag panel's unit, captions and highlights, the Edit menu
// mode, the Interpolation items, and focus requests. The logic sets it; every
// change is announced with `changed`, and the window shows it. A setter that
// does not change the value announces nothing.
class SessionState : public QObject
{
    Q_OBJECT
public:
    static constexpr int DragBars = 8;
    static constexpr int Interpolations = 3;

    SessionState();

    // The window title: the program title, and the data file in use.
    const QString& windowTitle() const { return windowTitle_; }
    void setWindowTitle(const QString& title);

    // File > Save Data: possible once the sequence has a file.
    bool canSaveData() const { return canSaveData_; }

    // The sequences used last, newest first (File > Recent Sequences).
    const QStringList& recentSequences() const { return recentSequences_; }
    void setRecentSequences(const QStringList& paths) { update(recentSequences_, paths); }
    void setCanSaveData(bool can);
    // File > Save Configuration: possible once the configuration has a file.
    bool canSaveConfig() const { return canSaveConfig_; }
    void setCanSaveConfig(bool can);

    // The operation mode the Operation menu shows. Easy operation closes the
    // Interpolation menu and the dT box.
    OperationMode operationMode() const { return operationMode_; }
    void setOperationMode(OperationMode mode);

    // The speed slider's level (1 .. 5) and the caption naming it.
    int speedLevel() const { return speedLevel_; }
    const QString& speedCaption() const { return speedCaption_; }
    void setSpeed(int level, const QString& caption);

    // The unit the drag panel shows (1 .. units) and the number of units it
    // can choose from; with a single unit there is nothing to choose.
    int dragUnit() const { return dragUnit_; }
    int dragUnitCount() const { return dragUnitCount_; }
    void setDragUnit(int unit, int units);
    // The captions beside the drag bars.
    const QString& dragCaption(int bar) const { return dragCaptions_[at(bar)]; }
    void setDragCaptions(const std::array<QString, DragBars>& captions);
    BarHighlight barHighlight(int bar) const { return barHighlights_[at(bar)]; }
    void setBarHighlight(int bar, BarHighlight h);

    // The Edit menu mode, which follows the focus between the table and the
    // label and info boxes.
    EditMenuMode editMenuMode() const { return editMenuMode_; }
    void setEditMenuMode(EditMenuMode mode);

    // Tools > Interpolation items 1 .. 3 (In codes 1 .. 3): checked and enabled.
    bool interpolationChecked(int item) const { return interpChecked_[item_(item)]; }
    bool interpolationEnabled(int item) const { return interpEnabled_[item_(item)]; }
    void setInterpolationChecked(int item, bool checked);
    void setInterpolationEnabled(int item, bool enabled);

    // Asks the window to give `target` the keyboard focus (`bar` 0 .. 7 for
    // a drag bar).
    void requestFocus(FocusTarget target, int bar = 0) { Q_EMIT focusRequested(target, bar); }

Q_SIGNALS:
    void changed();
    void focusRequested(kavrel::FocusTarget target, int bar);

private:
    static std::size_t at(int bar) { return static_cast<std::size_t>(bar); }
    static std::size_t item_(int item) { return static_cast<std::size_t>(item - 1); }
    template <class T> void update(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    QString windowTitle_;
    bool canSaveData_ = false;
    QStringList recentSequences_;
    bool canSaveConfig_ = false;
    OperationMode operationMode_ = OperationMode::Easy;
    int speedLevel_ = 3;
    QString speedCaption_ = QStringLiteral("Speed: Medium");
    int dragUnit_ = 1;
    int dragUnitCount_ = 1;
    std::array<QString, DragBars> dragCaptions_;
    std::array<BarHighlight, DragBars> barHighlights_{};
    EditMenuMode editMenuMode_ = EditMenuMode::Table;
    std::array<bool, Interpolations> interpChecked_{};
    std::array<bool, Interpolations> interpEnabled_{true, true, true};
};

} // namespace kavrel
