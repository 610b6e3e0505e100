#pragma once
// The main window's commands, one row each: name, text, shortcut, icon, place in the menus
// and on the command toolbar, and how the focus of the active explorer window enables it.
// The main window builds its actions, menus and toolbar from these rows; a subsystem adds
// a row here and wires the command in its own folder (through CommandHost::command).
#include <QKeyCombination>
#include <span>

namespace commands {

// The main menu and its submenus.
enum class MenuId { None, File, FileNew, Edit, View, ViewArrange, Tools, Window, Help };

struct MenuRow
{
    MenuId id;
    const char *name;
    const char *title;
    MenuId parent; // None: on the menu bar
    int slot;      // as in CommandRow::menuSlot
};

// How the focus of the active explorer window enables a command.
enum class FocusRule {
    None,       // the focus does not change it
    ListOnly,   // on while the list has the focus, off in the tree and the location box
    ListOrTree, // on in the list and the tree, off in the location box
};

struct CommandRow
{
    const char *name;         // objectName
    const char *text;         // caption
    const char *hint = "";    // tool tip and status tip; none when empty
    const char *icon = "";    // icon theme name
    QKeyCombination key = {}; // Qt::Key_unknown: none
    // Place in a menu: slots are ordered, a separator falls where the tens change.
    MenuId menu = MenuId::None;
    int menuSlot = 0;
    // Button on the command toolbar (its objectName), ordered and separated the same way.
    const char *button = nullptr;
    int buttonSlot = 0;
    FocusRule focus = FocusRule::None;
    bool later = false;            // a later part of the program provides it: off until wired
    bool startsOff = false;        // off until something enables it (Paste, Back, Forward)
    bool checkable = false;        // checkable; rows with a radioGroup exclude each other
    int radioGroup = 0;            // nonzero: one of an exclusive group
    bool checked = false;          // checked at start
    bool hidden = false;           // built, but not shown until its subsystem shows it
    int data = 0;                  // the action's data, when not 0
    const char *mirrors = nullptr; // a menu item of its own that runs and follows this command
};

using K = QKeyCombination;
using M = MenuId;
using F = FocusRule;

inline constexpr MenuRow Menus[] = {
    {M::File, "FFile1", "&File", M::None, 10},
    {M::FileNew, "New2", "&New", M::File, 10},
    {M::Edit, "Edit1", "&Edit", M::None, 20},
    {M::View, "View1", "&View", M::None, 30},
    {M::ViewArrange, "ArrangeIcons1", "&Arrange Icons", M::View, 30},
    {M::Tools, "Tools1", "&Tools", M::None, 40},
    {M::Window, "Window1", "&Window", M::None, 50},
    {M::Help, "Help1", "&Help", M::None, 60},
};

// clang-format off
inline constexpr CommandRow Commands[] = {
    // File
    {.name = "Folder1", .text = "&Folder", .key = K(Qt::CTRL | Qt::Key_E), .menu = M::FileNew, .menuSlot = 10, .later = true},
    {.name = "Shortcut1", .text = "&Shortcut", .key = K(Qt::CTRL | Qt::Key_S), .menu = M::FileNew, .menuSlot = 11, .later = true},
    {.name = "Open1", .text = "&Open", .menu = M::File, .menuSlot = 20, .later = true},
    {.name = "OpenWithAssociate1", .text = "Open &With/Associate", .menu = M::File, .menuSlot = 21, .focus = F::ListOnly, .later = true},
    {.name = "CreateShortcut1", .text = "Create &Shortcut", .menu = M::File, .menuSlot = 30, .later = true},
    {.name = "Delete1", .text = "&Delete", .menu = M::File, .menuSlot = 31, .mirrors = "actDelete"},
    {.name = "Rename1", .text = "&Rename", .key = K(Qt::Key_F2), .menu = M::File, .menuSlot = 32, .later = true},
    {.name = "GroupRename1", .text = "&Group Rename", .key = K(Qt::CTRL | Qt::Key_F2), .menu = M::File, .menuSlot = 33, .later = true},
    {.name = "Properties1", .text = "P&roperties", .key = K(Qt::ALT | Qt::Key_Return), .menu = M::File, .menuSlot = 34, .later = true},
    {.name = "ChangeDateTime1", .text = "&Change Date/Time", .menu = M::File, .menuSlot = 35, .focus = F::ListOnly, .later = true},
    {.name = "actZip", .text = "Create &Zip File", .hint = "Create Zip File", .icon = "package-x-generic", .key = K(Qt::CTRL | Qt::Key_Z), .menu = M::File, .menuSlot = 40, .button = "butZip", .buttonSlot = 60, .focus = F::ListOrTree, .later = true},
    {.name = "actUnzip", .text = "Unzip File", .hint = "Unzip File", .icon = "archive-extract", .key = K(Qt::CTRL | Qt::Key_U), .menu = M::File, .menuSlot = 41, .button = "butUnzip", .buttonSlot = 61, .focus = F::ListOnly, .later = true},
    {.name = "actConvert", .text = "Con&vert Graphic", .hint = "Convert Graphic", .icon = "image-x-generic", .menu = M::File, .menuSlot = 50, .button = "butConvert", .buttonSlot = 62, .focus = F::ListOnly, .later = true},
    {.name = "Encrypt1", .text = "&Encrypt", .menu = M::File, .menuSlot = 51, .focus = F::ListOnly, .later = true},
    {.name = "Decrypt1", .text = "Decr&ypt", .menu = M::File, .menuSlot = 52, .focus = F::ListOnly, .later = true},
    {.name = "Destroy1", .text = "Destroy", .menu = M::File, .menuSlot = 53, .focus = F::ListOnly, .later = true},
    {.name = "actRestore", .text = "Res&tore", .hint = "Restore the selected items from the Trash", .icon = "edit-undo", .menu = M::File, .menuSlot = 60, .later = true, .startsOff = true},
    {.name = "actDeletePermanently", .text = "Delete &Permanently", .hint = "Delete the selected items in the Trash permanently", .menu = M::File, .menuSlot = 61, .later = true, .startsOff = true},
    {.name = "actEmptyTrash", .text = "Empty Tr&ash", .hint = "Delete every item in the Trash permanently", .icon = "trash-empty", .menu = M::File, .menuSlot = 62, .later = true, .startsOff = true},
    {.name = "Exit1", .text = "E&xit", .menu = M::File, .menuSlot = 70},
    // Edit
    {.name = "Undo1", .text = "Undo", .key = K(Qt::ALT | Qt::Key_Backspace), .menu = M::Edit, .menuSlot = 5, .later = true, .startsOff = true},
    {.name = "actCut", .text = "&Cut", .hint = "Cut", .icon = "edit-cut", .key = K(Qt::CTRL | Qt::Key_X), .menu = M::Edit, .menuSlot = 10, .button = "butCut", .buttonSlot = 10, .later = true},
    {.name = "actCopy", .text = "&Copy", .hint = "Copy", .icon = "edit-copy", .key = K(Qt::CTRL | Qt::Key_C), .menu = M::Edit, .menuSlot = 11, .button = "butCopy", .buttonSlot = 11, .later = true},
    {.name = "actPaste", .text = "&Paste", .hint = "Paste", .icon = "edit-paste", .key = K(Qt::CTRL | Qt::Key_V), .menu = M::Edit, .menuSlot = 12, .button = "butPaste", .buttonSlot = 12, .later = true, .startsOff = true},
    {.name = "actDelete", .text = "actDelete", .hint = "Delete", .icon = "edit-delete", .button = "butDelete", .buttonSlot = 13, .later = true},
    {.name = "SelectAll1", .text = "&Select All", .key = K(Qt::CTRL | Qt::Key_A), .menu = M::Edit, .menuSlot = 20},
    {.name = "DeselectAll1", .text = "&Deselect All", .key = K(Qt::CTRL | Qt::Key_L), .menu = M::Edit, .menuSlot = 21},
    {.name = "InvertSelection1", .text = "&Invert Selection", .key = K(Qt::CTRL | Qt::Key_I), .menu = M::Edit, .menuSlot = 22},
    {.name = "GoToFolder1", .text = "&Go To Folder", .key = K(Qt::CTRL | Qt::Key_G), .menu = M::Edit, .menuSlot = 30, .later = true},
    // View
    {.name = "actLargeIcons", .text = "&Large Icons", .hint = "Large Icons", .icon = "view-list-icons", .menu = M::View, .menuSlot = 10, .button = "butLargeIcons", .buttonSlot = 20, .checkable = true, .radioGroup = 1},
    {.name = "actSmallIcons", .text = "&Small Icons", .hint = "Small Icons", .icon = "view-grid", .menu = M::View, .menuSlot = 11, .button = "butSmallIcons", .buttonSlot = 21, .checkable = true, .radioGroup = 1},
    {.name = "actList", .text = "Lis&t", .hint = "List", .icon = "view-list-text", .menu = M::View, .menuSlot = 12, .button = "butList", .buttonSlot = 22, .checkable = true, .radioGroup = 1},
    {.name = "actDetails", .text = "&Details", .hint = "Details", .icon = "view-list-details", .menu = M::View, .menuSlot = 13, .button = "butDetails", .buttonSlot = 23, .checkable = true, .radioGroup = 1, .checked = true},
    {.name = "actExpandFolder", .text = "&Expand Folder", .hint = "Expand Folder", .icon = "list-add", .key = K(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus), .menu = M::View, .menuSlot = 20, .button = "butExpand", .buttonSlot = 30},
    {.name = "actCollapseFolder", .text = "&Collapse Folder", .hint = "Collapse Folder", .icon = "list-remove", .key = K(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus), .menu = M::View, .menuSlot = 21, .button = "butCollapse", .buttonSlot = 31},
    {.name = "actExpandDrive", .text = "E&xpand Drive", .hint = "Expand Drive", .menu = M::View, .menuSlot = 22},
    {.name = "actCollapseDrive", .text = "C&ollapse Drive", .hint = "Collapse Drive", .menu = M::View, .menuSlot = 23},
    {.name = "ByName1", .text = "By &Name", .menu = M::ViewArrange, .menuSlot = 10},
    {.name = "BySize1", .text = "By &Size", .menu = M::ViewArrange, .menuSlot = 11},
    {.name = "ByType1", .text = "By &Type", .menu = M::ViewArrange, .menuSlot = 12},
    {.name = "ByDate1", .text = "By &Date", .menu = M::ViewArrange, .menuSlot = 13},
    {.name = "ByExtension1", .text = "By &Extension", .menu = M::ViewArrange, .menuSlot = 14},
    {.name = "actRefresh", .text = "&Refresh", .hint = "Refresh", .icon = "view-refresh", .key = K(Qt::Key_F5), .menu = M::View, .menuSlot = 31, .button = "butRefresh", .buttonSlot = 34},
    {.name = "actFileFilter", .text = "&File Filter", .hint = "File Filter", .icon = "view-filter", .key = K(Qt::Key_F11), .menu = M::View, .menuSlot = 40, .button = "butFileFilter", .buttonSlot = 32, .later = true},
    {.name = "actNoFilter", .text = "&No Filter", .hint = "No Filter", .icon = "edit-clear", .key = K(Qt::CTRL | Qt::Key_F11), .menu = M::View, .menuSlot = 41, .button = "butNoFilter", .buttonSlot = 33, .later = true},
    {.name = "actShowHiddenFiles", .text = "Show &Hidden Files", .hint = "Show Hidden Files", .key = K(Qt::ALT | Qt::Key_Period), .menu = M::View, .menuSlot = 42, .checkable = true, .checked = true},
    {.name = "actPreview", .text = "&Preview Window", .hint = "Preview Window", .icon = "document-preview", .key = K(Qt::Key_F12), .menu = M::View, .menuSlot = 50, .button = "butPreview", .buttonSlot = 35, .later = true, .checkable = true},
    {.name = "actThumbnail", .text = "&Graphic Thumbnails", .menu = M::View, .menuSlot = 51, .later = true},
    {.name = "FolderSizes1", .text = "Folder &Sizes", .menu = M::View, .menuSlot = 52, .later = true},
    // Tools
    {.name = "Find1", .text = "&Find", .key = K(Qt::CTRL | Qt::Key_F), .menu = M::Tools, .menuSlot = 10, .later = true},
    {.name = "MapNetworkDrive1", .text = "&Map Network Drive", .menu = M::Tools, .menuSlot = 20, .later = true},
    {.name = "DisconnectNetworkDrive1", .text = "&Disconnect Network Drive", .menu = M::Tools, .menuSlot = 21, .later = true},
    {.name = "actSysInfo", .text = "System Information", .menu = M::Tools, .menuSlot = 30, .later = true},
    {.name = "ControlPanel1", .text = "&Control Panel", .menu = M::Tools, .menuSlot = 31, .later = true},
    {.name = "ClipboardViewer1", .text = "Clipboard &Viewer", .menu = M::Tools, .menuSlot = 32, .later = true},
    {.name = "Calculator1", .text = "Calc&ulator", .menu = M::Tools, .menuSlot = 33, .later = true},
    {.name = "DOSPrompt1", .text = "DOS &Prompt", .menu = M::Tools, .menuSlot = 34, .later = true},
    {.name = "FormatDiskette1", .text = "Forma&t Diskette", .menu = M::Tools, .menuSlot = 40, .later = true},
    {.name = "CopyDiskette1", .text = "Cop&y Diskette", .menu = M::Tools, .menuSlot = 41, .later = true},
    {.name = "Options1", .text = "&Options", .menu = M::Tools, .menuSlot = 50, .later = true},
    {.name = "ConfigureUserTools1", .text = "Co&nfigure User Tools", .menu = M::Tools, .menuSlot = 60, .later = true},
    {.name = "mnuUserTool1", .text = "", .menu = M::Tools, .menuSlot = 70, .hidden = true, .data = 1},
    {.name = "mnuUserTool2", .text = "", .menu = M::Tools, .menuSlot = 71, .hidden = true, .data = 2},
    {.name = "mnuUserTool3", .text = "", .menu = M::Tools, .menuSlot = 72, .hidden = true, .data = 3},
    {.name = "mnuUserTool4", .text = "", .menu = M::Tools, .menuSlot = 73, .hidden = true, .data = 4},
    {.name = "mnuUserTool5", .text = "", .menu = M::Tools, .menuSlot = 74, .hidden = true, .data = 5},
    {.name = "mnuUserTool6", .text = "", .menu = M::Tools, .menuSlot = 75, .hidden = true, .data = 6},
    {.name = "mnuUserTool7", .text = "", .menu = M::Tools, .menuSlot = 76, .hidden = true, .data = 7},
    {.name = "mnuUserTool8", .text = "", .menu = M::Tools, .menuSlot = 77, .hidden = true, .data = 8},
    {.name = "mnuUserTool9", .text = "", .menu = M::Tools, .menuSlot = 78, .hidden = true, .data = 9},
    // Window
    {.name = "actNewWindow", .text = "New", .hint = "New Window", .icon = "window-new", .key = K(Qt::CTRL | Qt::Key_N), .menu = M::Window, .menuSlot = 10, .button = "butNewWindow", .buttonSlot = 50},
    {.name = "actTileHoriz", .text = "Tile Horizontal", .hint = "Tile Horizontal", .icon = "view-split-top-bottom", .key = K(Qt::CTRL | Qt::Key_H), .menu = M::Window, .menuSlot = 11, .button = "butTileHoriz", .buttonSlot = 51},
    {.name = "actTileVert", .text = "Tile Vertical", .hint = "Tile Vertical", .icon = "view-split-left-right", .key = K(Qt::CTRL | Qt::Key_R), .menu = M::Window, .menuSlot = 12, .button = "butTileVert", .buttonSlot = 52},
    {.name = "actCascade", .text = "Cascade", .hint = "Cascade", .icon = "window-duplicate", .key = K(Qt::CTRL | Qt::Key_D), .menu = M::Window, .menuSlot = 13, .button = "butCascade", .buttonSlot = 53},
    // Help
    {.name = "HelpContents1", .text = "&Contents", .key = K(Qt::Key_F1), .menu = M::Help, .menuSlot = 10},
    {.name = "About1", .text = "&About", .menu = M::Help, .menuSlot = 20},
    // The toolbar's history buttons
    {.name = "actBack", .text = "Back", .hint = "Back", .icon = "go-previous", .key = K(Qt::ALT | Qt::Key_Left), .button = "butBack", .buttonSlot = 0, .startsOff = true},
    {.name = "actForward", .text = "Forward", .hint = "Forward", .icon = "go-next", .key = K(Qt::ALT | Qt::Key_Right), .button = "butForward", .buttonSlot = 1, .startsOff = true},
    {.name = "actUp", .text = "Up", .hint = "Up One Level (Backspace)", .icon = "go-up", .key = K(Qt::ALT | Qt::Key_Up), .button = "butUp", .buttonSlot = 2},
};
// clang-format on

} // namespace commands
