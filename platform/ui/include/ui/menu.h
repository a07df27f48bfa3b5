// Menus, accelerator tables and string resources: the program's resources declared in code, as its dialog
// templates are.
#pragma once

#include "ui/wnd.h"

#include <vector>

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

enum : UINT
{
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_SEPARATOR = 0x0800,
    MF_BYPOSITION = 0x0400,
};

enum : UINT
{
    TPM_LEFTALIGN = 0x0000,
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
};

// A menu: string items with command ids, separators and pop-up items holding another menu. A CMenu owns
// its handle (DestroyMenu ends it with its pop-ups) unless it was only attached to a handle.
class CMenu : public CObject
{
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const;
    // A temporary object for the handle, valid while the handle lives; null for a dead handle.
    static CMenu* FromHandle(HMENU menu);

    // With MF_POPUP, idOrMenu is the HMENU of the pop-up, which the menu then owns.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrMenu = 0, LPCTSTR text = nullptr);
    // Returns the item's previous check state (MF_CHECKED or MF_UNCHECKED), -1 when there is no such item.
    UINT CheckMenuItem(UINT item, UINT check);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int pos) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int pos) const;
    // Shows the menu at a screen point; with TPM_RETURNCMD returns the chosen id (0 when none), else sends
    // the choice to owner as WM_COMMAND and returns whether one was made.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT = nullptr);

    HMENU m_hMenu = nullptr;

private:
    bool m_owned = false;
};

// Replaces the interactive menu loop (tests): gets the menu and the screen point, returns the chosen id or 0.
using MenuChooser = UINT (*)(HMENU menu, CPoint at);
MenuChooser SetMenuChooser(MenuChooser chooser);

BOOL IsMenu(HMENU menu);
// Ends the menus shown by TrackPopupMenu whose loops run now: each then returns without a choice. FALSE
// when none runs. A posted quit ends them too, as it ends the other loops.
BOOL EndMenu();

// --- accelerators

enum : BYTE
{
    FVIRTKEY = 0x01,
    FSHIFT = 0x04,
    FCONTROL = 0x08,
    FALT = 0x10,
};

struct ACCEL
{
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// Declares an accelerator table under a resource id (process-wide; a second declaration replaces the first).
void RegisterAcceleratorTable(UINT id, std::vector<ACCEL> entries);
// The table declared under id, null when none.
HACCEL LoadAccelerators(void* instance, UINT id);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key press matching an entry sends WM_COMMAND (cmd, 1) to wnd; true when it did.
int TranslateAccelerator(HWND wnd, HACCEL table, const MSG* msg);

// --- string resources

// Declares the text of a string id (process-wide; a second declaration replaces the first).
void RegisterStringResource(UINT id, LPCTSTR text);
// The text of a string id; false and an empty text when none was declared.
BOOL AfxLoadString(UINT id, CString& text);
CString LoadStringResource(UINT id);
