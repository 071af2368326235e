#pragma once

namespace kavrel {

// The controls and menu items of the main window whose state the logic sets.
// Names follow the window's own control names.
enum class Control {
    // File
    mnuNew, mnuOpen, mnuSave, mnuSaveAs, mnuExport_ASCII,
    mnuImp_Config, mnuSVConfig, mnuSV_ConfigAS, mnuExit,
    // Edit
    mnuUndo, mnuEditTraco1, mnuNothing, mnuCut, mnuPasteIns, mnuDelete, mnuInsert, mnuBkspace,
    mnuEditTraco2, mnuCopy, mnuPasteOvr, mnuSelectAll, mnuEditTraco3, mnuPasteLink, cmdEndDDE,
    // Tools
    mnuPlay, mnuPlayOne, mnuSSCs, mnuInterpolation, mnuInterp1, mnuInterp2, mnuInterp3,
    // Configuration
    mnuBaudrate_2400, mnuBaudrate_9600,
    mnuComm1, mnuComm2, mnuComm3, mnuComm4, mnuCommSim,
    mnuHome, mnuSpeed, mnuCaption, mnuLimits, mnuEasyMode, mnuAdvanced,
    // Help
    mnuContents, mnuAbout,
    // Controls of the window
    txtLabel, txtInfo, txtdT, optOnLine, optOffLine, sldSpeed, lblSpeed,
    cmdAutotime, cmdAutotimeAll, cmdGoFirst, cmdPlayOne, cmdPlay, cmdRefresh, cmdHome,
    sldSSC,
    lblMove0, lblMove1, lblMove2, lblMove3, lblMove4, lblMove5, lblMove6, lblMove7,
    picDrag0, picDrag1, picDrag2, picDrag3, picDrag4, picDrag5, picDrag6, picDrag7,
    Grid1, ProgressBar1,
    // The "Move" frame around the drag panel.
    grdMove,
    Count
};

// Control array helpers: lblMove(i), picDrag(i), mnuComm(n) for n = 1..4,
// mnuInterp(i) for i = 1..3.
constexpr Control lblMove(int i) { return static_cast<Control>(static_cast<int>(Control::lblMove0) + i); }
constexpr Control picDrag(int i) { return static_cast<Control>(static_cast<int>(Control::picDrag0) + i); }
constexpr Control mnuComm(int n) { return static_cast<Control>(static_cast<int>(Control::mnuComm1) + n - 1); }
constexpr Control mnuInterp(int i) { return static_cast<Control>(static_cast<int>(Control::mnuInterp1) + i - 1); }

} // namespace kavrel
