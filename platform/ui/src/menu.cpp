/*
 * Keeps menus, accelerator tables and string resources in process-wide maps. A CMenu holds only a
 * handle, and its methods look the data up through Data, so a destroyed menu is noticed. To show a
 * menu, TrackPopupMenu calls RunMenu, which copies the items into a QMenu, runs its loop and
 * returns the chosen id, sent on as WM_COMMAND or returned. TranslateAccelerator turns matching
 * key presses into the same message. Menus belong to the UI thread, while tables and strings are
 * guarded by g_resourceLock.
 */
#include "ui/menu.h"

#include "bridge.h"
#include "wnd_internal.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace
{
struct MenuItem
{
    UINT flags = 0;
    UINT id = 0;
    CString text;
    HMENU popup = nullptr;
};

struct MenuData
{
    bool popup = false;
    std::vector<MenuItem> items;
};

// Live menus by handle: a stale handle is refused rather than used. UI thread only.
std::unordered_map<HMENU, std::unique_ptr<MenuData>>& Menus()
{
    static std::unordered_map<HMENU, std::unique_ptr<MenuData>> menus;
    return menus;
}

// The temporary objects of FromHandle, one per live handle.
std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TempMenus()
{
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> temps;
    return temps;
}

MenuData* Data(HMENU h)
{
    auto it = Menus().find(h);
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup)
{
    auto data = std::make_unique<MenuData>();
    data->popup = popup;
    // Handles are never reused, so a pop-up item left pointing at a destroyed menu finds nothing.
    static uintptr_t next = 0x1000;
    // The step comes before the use, so the first handle is 0x1010 and the next 0x1020. Null is
    // thus not a live handle.
    auto h = reinterpret_cast<HMENU>(next += 0x10);
    Menus().emplace(h, std::move(data));
    return h;
}

void FreeMenu(HMENU h, int depth = 0)
{
    auto it = Menus().find(h);
    // A menu cannot hold itself, but a malformed chain must not recurse without end.
    if (it == Menus().end() || depth > 32)
        return;
    // The entry leaves the map before the children are freed, so a chain that leads back to this
    // handle finds nothing. The local pointer keeps the items alive for the loop below.
    std::unique_ptr<MenuData> data = std::move(it->second);
    Menus().erase(it);
    if (auto t = TempMenus().find(h); t != TempMenus().end())
    {
        // With its handle cleared, the temporary has no menu left to destroy when its destructor
        // runs.
        t->second->m_hMenu = nullptr;
        TempMenus().erase(t);
    }
    for (MenuItem& item : data->items)
        if (item.popup)
            FreeMenu(item.popup, depth + 1);
}

// Finds an item by position in this menu alone, or by command id through the nested pop-ups as
// well. The id search goes depth first, so a match inside an earlier pop-up wins over a later item
// of the outer menu. The pointer is good only until that menu's items change.
MenuItem* FindItem(MenuData* menu, UINT item, UINT flags, int depth = 0)
{
    if (!menu || depth > 32)
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (MenuItem& it : menu->items)
    {
        // Pop-ups and separators carry no command, so their ids are not compared; otherwise a
        // search for id 0 would stop at a pop-up.
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item)
            return &it;
        if (it.popup)
            if (MenuItem* inner = FindItem(Data(it.popup), item, flags, depth + 1))
                return inner;
    }
    return nullptr;
}

void FillQMenu(QMenu& q, const MenuData& data, int depth = 0)
{
    if (depth > 32)
        return;
    for (const MenuItem& item : data.items)
    {
        if (item.flags & MF_SEPARATOR)
        {
            q.addSeparator();
            continue;
        }
        if (item.flags & MF_POPUP)
        {
            // A pop-up whose menu has been destroyed is left out altogether. The submenu made here
            // belongs to q and goes with it.
            if (const MenuData* sub = Data(item.popup))
                FillQMenu(*q.addMenu(ui_detail::ToQ(item.text)), *sub, depth + 1);
            continue;
        }
        QAction* a = q.addAction(ui_detail::ToQ(item.text));
        // The id travels in the action's data, where RunMenu reads it back after the choice.
        a->setData(item.id);
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        if (item.flags & MF_CHECKED)
        {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}

MenuChooser g_chooser = nullptr;
// The menus whose loops run now, innermost last (UI thread only).
std::vector<QMenu*> g_running;

UINT RunMenu(HMENU h, CPoint at)
{
    // An installed chooser replaces the whole display, before the handle or a pending quit is
    // looked at.
    if (g_chooser)
        return g_chooser(h, at);
    const MenuData* data = Data(h);
    if (!data)
        return 0;
    // A quit already posted would not end the menu's own loop.
    if (IsQuitPending())
        return 0;
    QMenu q;
    // The items are copied before the loop starts, so a handler that changes or destroys the menu
    // meanwhile does not disturb what is on screen.
    FillQMenu(q, *data);
    g_running.push_back(&q);
    QAction* chosen = q.exec(QPoint(at.x, at.y));
    g_running.erase(std::find(g_running.begin(), g_running.end(), &q));
    // Zero stands for no choice, so an item with id 0 cannot be told from a dismissed menu.
    return chosen ? chosen->data().toUInt() : 0;
}
} // namespace

MenuChooser SetMenuChooser(MenuChooser chooser)
{
    MenuChooser old = g_chooser;
    g_chooser = chooser;
    return old;
}

// Asks the running menus to close, innermost first. TRUE means the request was made; their loops
// unwind later.
BOOL EndMenu()
{
    if (!ui_detail::OnUiThread() || g_running.empty())
        return FALSE;
    // A copy: each close ends its loop only once the handler returned, the list stays as it is until then.
    const std::vector<QMenu*> running = g_running;
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        (*it)->close();
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    return Data(menu) != nullptr;
}

CMenu::~CMenu()
{
    if (m_owned)
        DestroyMenu();
}

BOOL CMenu::CreateMenu()
{
    // GetSafeHmenu checks the handle against the live menus, so an object whose menu was destroyed
    // elsewhere can be filled again.
    if (GetSafeHmenu())
        return FALSE;
    m_hMenu = NewMenu(false);
    m_owned = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    if (GetSafeHmenu())
        return FALSE;
    m_hMenu = NewMenu(true);
    m_owned = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    // The handle is copied and the members are cleared first, because FreeMenu deletes the
    // temporary object of this handle, which may be this very one. No member may be touched after
    // that call.
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    m_owned = false;
    if (!Data(h))
        return FALSE;
    FreeMenu(h);
    return TRUE;
}

// Takes over ownership: the menu is then destroyed together with this object.
BOOL CMenu::Attach(HMENU menu)
{
    if (GetSafeHmenu() || !Data(menu))
        return FALSE;
    m_hMenu = menu;
    m_owned = true;
    return TRUE;
}

// Gives up ownership without destroying the menu. The handle is returned as stored, even when its
// menu is gone.
HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    m_owned = false;
    return h;
}

HMENU CMenu::GetSafeHmenu() const
{
    return Data(m_hMenu) ? m_hMenu : nullptr;
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!Data(menu))
        return nullptr;
    // One temporary serves all calls for a handle, so the pointer stays the same until the menu is
    // destroyed. It does not take ownership.
    auto& temp = TempMenus()[menu];
    if (!temp)
    {
        temp = std::make_unique<CMenu>();
        temp->m_hMenu = menu;
    }
    return temp.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrMenu, LPCTSTR text)
{
    MenuData* data = Data(m_hMenu);
    if (!data)
        return FALSE;
    MenuItem item;
    item.flags = flags;
    item.text = text ? text : u"";
    if (flags & MF_POPUP)
    {
        // From here the pop-up is also freed along with this menu. A CMenu that still holds its
        // handle then finds nothing to destroy.
        item.popup = reinterpret_cast<HMENU>(idOrMenu);
        // A pop-up that is not a live menu, or this menu itself, would make a broken tree.
        if (!Data(item.popup) || item.popup == m_hMenu)
            return FALSE;
    }
    else
        item.id = UINT(idOrMenu);
    data->items.push_back(std::move(item));
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    // The check argument does double duty: it says how to find the item and which state to set.
    MenuItem* it = FindItem(Data(m_hMenu), item, check);
    if (!it)
        return UINT(-1);
    const UINT old = it->flags & MF_CHECKED;
    // Only the check bit changes. With flags 0x9, checked (0x8) and grayed (0x1), and check 0, the
    // item keeps 0x1 and the call returns 0x8.
    it->flags = (it->flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    MenuItem* it = FindItem(Data(m_hMenu), item, enable);
    if (!it)
        return UINT(-1);
    const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    MenuItem* it = FindItem(Data(m_hMenu), item, flags);
    // MF_BYPOSITION describes a lookup and not the item, so it is removed in case AppendMenu was
    // given it.
    return it ? (it->flags & ~UINT(MF_BYPOSITION)) : UINT(-1);
}

int CMenu::GetMenuItemCount() const
{
    const MenuData* data = Data(m_hMenu);
    return data ? int(data->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int pos) const
{
    const MenuData* data = Data(m_hMenu);
    if (!data || pos < 0 || size_t(pos) >= data->items.size())
        return 0;
    const MenuItem& item = data->items[size_t(pos)];
    // A pop-up has no command id and gives UINT(-1), while a position out of range gives 0.
    return (item.flags & MF_POPUP) ? UINT(-1) : item.id;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    MenuItem* it = FindItem(Data(m_hMenu), item, flags);
    // An item that is not found clears the text and returns 0, just like an item with an empty
    // caption.
    text = it ? it->text : CString();
    return text.GetLength();
}

CMenu* CMenu::GetSubMenu(int pos) const
{
    const MenuData* data = Data(m_hMenu);
    if (!data || pos < 0 || size_t(pos) >= data->items.size())
        return nullptr;
    return FromHandle(data->items[size_t(pos)].popup);
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    if (!GetSafeHmenu())
        return FALSE;
    // The token is taken before the menu loop, since handlers run by that loop may destroy the
    // owner.
    std::weak_ptr<int> alive = owner ? owner->LifeToken() : std::weak_ptr<int>();
    const UINT id = RunMenu(m_hMenu, CPoint(x, y));
    // The caller asked for the id itself, so no WM_COMMAND is sent.
    if (flags & TPM_RETURNCMD)
        return BOOL(id);
    if (id && owner && !alive.expired() && !(flags & TPM_NONOTIFY))
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return id != 0;
}

// --- accelerators

namespace
{
struct AccelTable
{
    std::vector<ACCEL> entries;
};

// Every live table, owned here; handles are the tables' addresses.
std::unordered_map<HACCEL, std::unique_ptr<AccelTable>>& Tables()
{
    static std::unordered_map<HACCEL, std::unique_ptr<AccelTable>> tables;
    return tables;
}

// The caller must hold g_resourceLock. The handle is read from the pointer before the move empties
// it.
HACCEL AddTable(std::vector<ACCEL> entries)
{
    auto table = std::make_unique<AccelTable>(AccelTable{std::move(entries)});
    auto h = reinterpret_cast<HACCEL>(table.get());
    Tables().emplace(h, std::move(table));
    return h;
}

// Guards the three maps below and above it, Tables included. It is not recursive, so nothing that
// locks it may be called while it is held.
std::mutex g_resourceLock;

std::map<UINT, HACCEL>& DeclaredTables()
{
    static std::map<UINT, HACCEL> tables;
    return tables;
}

std::map<UINT, CString>& Strings()
{
    static std::map<UINT, CString> strings;
    return strings;
}

constexpr UINT kSysKeyDown = 0x0104;
} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return nullptr;
    std::lock_guard guard(g_resourceLock);
    return AddTable(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    std::lock_guard guard(g_resourceLock);
    for (auto& [id, h] : DeclaredTables())
        if (h == table)
            return FALSE; // declared tables live as long as the process
    return Tables().erase(table) != 0;
}

void RegisterAcceleratorTable(UINT id, std::vector<ACCEL> entries)
{
    std::lock_guard guard(g_resourceLock);
    HACCEL& slot = DeclaredTables()[id];
    // Registering an id again frees its former table, so handles loaded earlier for that id stop
    // working.
    if (slot)
        Tables().erase(slot);
    slot = AddTable(std::move(entries));
}

HACCEL LoadAccelerators(void*, UINT id)
{
    std::lock_guard guard(g_resourceLock);
    auto it = DeclaredTables().find(id);
    return it == DeclaredTables().end() ? nullptr : it->second;
}

int TranslateAccelerator(HWND wnd, HACCEL table, const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != kSysKeyDown))
        return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard guard(g_resourceLock);
        auto it = Tables().find(table);
        if (it == Tables().end())
            return 0;
        // The entries are copied so that the lock is released before SendMessage; a handler may
        // create or destroy tables, which would otherwise block on the same lock.
        entries = it->second->entries;
    }
    CWnd* target = CWnd::FromHandle(wnd);
    if (!target)
        return 0;
    BYTE mods = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        mods |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        mods |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0)
        mods |= FALT;
    for (const ACCEL& a : entries)
    {
        if (!(a.fVirt & FVIRTKEY) || a.key != WORD(msg->wParam))
            continue;
        // The modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is held
        // too.
        if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != mods)
            continue;
        // The high word 1 marks the command as coming from an accelerator; TrackPopupMenu sends 0
        // there.
        target->SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// --- strings

void RegisterStringResource(UINT id, LPCTSTR text)
{
    std::lock_guard guard(g_resourceLock);
    Strings()[id] = text ? text : u"";
}

BOOL AfxLoadString(UINT id, CString& text)
{
    std::lock_guard guard(g_resourceLock);
    auto it = Strings().find(id);
    // An unknown id clears the text. Only the return value tells it from a string registered as
    // empty.
    text = it == Strings().end() ? CString() : it->second;
    return it != Strings().end();
}

CString LoadStringResource(UINT id)
{
    CString text;
    AfxLoadString(id, text);
    return text;
}
