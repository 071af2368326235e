#pragma once

namespace kavrel {

// The controls and menu items of the main window, for its own tables of
// actions and widgets and for the tests that find them.
// Each is named for what the user sees it do.
enum class Control
{
    // File
    NewSequence,
    OpenData,
    RecentMenu, // File > Recent Sequences
    SaveData,
    SaveDataAs,
    ExportCode,
    ExportPlotImage,
    ImportConfig,
    SaveConfig,
    SaveConfigAs,
    Exit,
    // Edit
    Undo,
    EditSeparator1,
    NothingItem,
    CutColumns,
    PasteInserting,
    DeleteColumns,
    InsertColumn,
    BackspaceColumn,
    EditSeparator2,
    CopyCells,
    PasteOverwriting,
    SelectAll,
    EditSeparator3,
    PasteLink,
    EndLink,
    // Tools
    PlayAllItem,
    PlaySelectionItem,
    UnitCountDialog,
    InterpolationMenu,
    Interpolation1,
    Interpolation2,
    Interpolation3,
    // Configuration
    Baud2400,
    Baud9600,
    Port1,
    Port2,
    Port3,
    Port4,
    PortSimulated,
    HomeDialog,
    VelocityDialog,
    CaptionsDialog,
    LimitsDialog,
    EasyMode,
    AdvancedMode,
    // View
    MotionPlotView,
    ServoMonitorView,
    // Help
    HelpContents,
    About,
    // Controls of the window
    LabelBox,
    InfoBox,
    DtBox,
    OnLineOption,
    OffLineOption,
    SpeedSlider,
    SpeedLabel,
    AutotimeSelection,
    AutotimeAll,
    GoToFirstStep,
    PlaySelectionButton,
    PlayAllButton,
    RefreshRobot,
    HomeServos,
    UnitSlider,
    DragLabel0,
    DragLabel1,
    DragLabel2,
    DragLabel3,
    DragLabel4,
    DragLabel5,
    DragLabel6,
    DragLabel7,
    DragBar0,
    DragBar1,
    DragBar2,
    DragBar3,
    DragBar4,
    DragBar5,
    DragBar6,
    DragBar7,
    StepGrid,
    Progress,
    // The "Move" frame around the drag panel.
    MovePanel,
    Count
};

// Control array helpers: dragLabel(i), dragBar(i), portItem(n) for n = 1..4,
// interpolationItem(i) for i = 1..3.
constexpr Control dragLabel(int i)
{
    return static_cast<Control>(static_cast<int>(Control::DragLabel0) + i);
}
constexpr Control dragBar(int i)
{
    return static_cast<Control>(static_cast<int>(Control::DragBar0) + i);
}
constexpr Control portItem(int n)
{
    return static_cast<Control>(static_cast<int>(Control::Port1) + n - 1);
}
constexpr Control interpolationItem(int i)
{
    return static_cast<Control>(static_cast<int>(Control::Interpolation1) + i - 1);
}

} // namespace kavrel
