// The two halves of every screen: IView, what a controller may ask of its
// window, and IControls, what the window reports to its controller and asks of
// it. Every operation has a body here: an operation a screen does not support
// reports "0" and returns a neutral value, so it is noticed and harmless.
// EndView, RetranslateTexts and ReapplySkin are silent, because any controller
// may call them on any view.
//
// Items are dialog item ids, lists the item id of their grid, list rows the
// 32-bit item data the controller gave them. No Qt type appears here: the
// controllers are tested against a recording view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "ui/types.h"

class IControls;

// {item data, check state} of one list row (IView::GetListCheckStates).
struct LIST_CHECK_STATE
{
    uint32_t itemData = 0;
    int checkState = 0;
};

// One item of a page's drop-down menu (IView::AddMenuItem, UpdateMenuItem).
struct PAGE_MENU_ITEM
{
    std::u16string caption;
    int commandId = 0;
    uint32_t flags = 0;
    std::u16string secondText;
};

// An unsupported operation: one report, under this header's name and line.
#define PAGE_IFACE_UNSUPPORTED() ASSERT_AS(false, "0")

class IView
{
public:
    IView() = default;
    IView(const IView&) = delete;
    IView& operator=(const IView&) = delete;
    // The view owns its controller: destroying the view destroys it.
    virtual ~IView();

    // The dialog item id of a logical item of the controller; a fixed table per screen.
    virtual int GetControlId(int index) = 0;

    // Lists.
    virtual void BeginFillList(int listId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void EndFillList(int listId) { PAGE_IFACE_UNSUPPORTED(); }
    // The row description's record belongs to the page.
    virtual void AddListItem(int listId, const void* row) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void UpdateListItem(int listId, const void* row) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void RemoveListItem(int listId, uint32_t itemData) { PAGE_IFACE_UNSUPPORTED(); }
    virtual bool HasListItem(int listId, uint32_t itemData) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual void SortList(int listId, int column) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void ExpandListItems(int listId, bool expand) { PAGE_IFACE_UNSUPPORTED(); }
    virtual int GetListItemCount(int listId) { return PAGE_IFACE_UNSUPPORTED(), 0; }
    virtual int GetListSelectionCount(int listId) { return PAGE_IFACE_UNSUPPORTED(), 0; }
    virtual void GetListCheckStates(int listId, std::vector<LIST_CHECK_STATE>* out)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual bool HasListSelection(int listId) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual void ClearList(int listId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void GetListSelection(int listId, std::vector<uint32_t>* out) { PAGE_IFACE_UNSUPPORTED(); }
    // What a list filled again keeps: its selected rows (by item data) and its open groups (by caption).
    virtual void SetListSelection(int listId, const std::vector<uint32_t>& itemData)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void GetListOpenGroups(int listId, std::vector<std::u16string>* out) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OpenListGroups(int listId, const std::vector<std::u16string>& groups)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual std::u16string GetListItemText(int listId, int row, int third)
    {
        return PAGE_IFACE_UNSUPPORTED(), std::u16string();
    }
    virtual uint32_t GetListItemData(int listId, int row) { return PAGE_IFACE_UNSUPPORTED(), 0; }
    virtual void SetListCheckBoxStyle(int listId, int style) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void EnableListItem(int listId, uint32_t itemData, bool enable) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetListItemText(int listId, uint32_t itemData, int column, std::u16string text)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void SetListItemColor(int listId, uint32_t itemData, int column, COLORREF colour)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void SetListGroupText(int listId, int group, std::u16string text) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetListGroupData(int listId, int group, intptr_t value) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetListItemProgress(int listId, uint32_t itemData, int low, int high, uint64_t done)
    {
        PAGE_IFACE_UNSUPPORTED();
    }

    // Drop-down menu.
    virtual void ClearMenu(int menuId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void UpdateMenuItem(int menuId, const PAGE_MENU_ITEM* item) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void ResetMenuSelection(int menuId) { PAGE_IFACE_UNSUPPORTED(); }

    // Page state and the window as a whole.
    virtual void SetMode(int word, int mode) { PAGE_IFACE_UNSUPPORTED(); }
    virtual int GetMode(int word) { return PAGE_IFACE_UNSUPPORTED(), 0; }
    virtual void ShowBusyIndicator() { PAGE_IFACE_UNSUPPORTED(); }
    virtual void HideBusyIndicator() { PAGE_IFACE_UNSUPPORTED(); }
    // Reason: 0 close, 2 cancel, 4 OK.
    virtual void EndView(int reason) {}
    virtual void RefreshView() { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetTitleText(std::u16string text) { PAGE_IFACE_UNSUPPORTED(); }
    virtual bool IsViewInitialized() { return PAGE_IFACE_UNSUPPORTED(); }
    virtual void ShowAlertPopup(int resourceId, const char16_t* text) { PAGE_IFACE_UNSUPPORTED(); }

    // Items.
    virtual void EnableItem(int itemId, bool enable) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void ShowItem(int itemId, bool show) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetItemText(int itemId, std::u16string text) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetItemTextColor(int itemId, COLORREF colour) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetItemState(int itemId, int value) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void GetItemText(int itemId, std::u16string* out) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void StartItemAnimation(int itemId, int second) { PAGE_IFACE_UNSUPPORTED(); }
    virtual bool IsItemChecked(int itemId) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetItemCheck(int itemId, bool check) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void InvalidateItem(int itemId) { PAGE_IFACE_UNSUPPORTED(); }

    // Timers of the view; the same id again restarts it with the new period.
    virtual void SetTimer(int timerId, int periodMs) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void KillTimer(int timerId) { PAGE_IFACE_UNSUPPORTED(); }
    // The window whose drain timer (67432) drains the controller, as a number the
    // controller posts that timer's message to; 0 when the view drains on its timer alone.
    virtual uintptr_t GetDrainWindow() { return 0; }

    // File and folder choosers: true when something was chosen.
    virtual bool BrowseForFile(std::u16string* path, intptr_t second) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title)
    {
        return PAGE_IFACE_UNSUPPORTED();
    }

    // Progress panels and plain progress controls.
    virtual void SetProgressText(int progressId, const char16_t* text) { PAGE_IFACE_UNSUPPORTED(); }
    // word is passed on to the panel (a prefix text's address, for example).
    virtual void SetProgress(int progressId, uint64_t total, uint64_t done, uintptr_t word,
                             const char16_t* caption, int fifth, int sixth)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void ResetProgress(int progressId) { PAGE_IFACE_UNSUPPORTED(); }
    // status: the status code the panel's text describes.
    virtual std::u16string GetProgressText(int progressId, int status, const char16_t* text)
    {
        return PAGE_IFACE_UNSUPPORTED(), std::u16string();
    }
    virtual void HideProgress(int progressId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void ShowProgress(int progressId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetProgressRange(int progressId, int low, int high) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void GetProgressRange(int progressId, int* low, int* high) { PAGE_IFACE_UNSUPPORTED(); }
    virtual int GetProgressPos(int progressId) { return PAGE_IFACE_UNSUPPORTED(), 0; }
    virtual void SetProgressPos(int progressId, int position) { PAGE_IFACE_UNSUPPORTED(); }

    // The sliding panel.
    virtual bool StartSlideOpen(int word) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual bool StartSlideClose(int word) { return PAGE_IFACE_UNSUPPORTED(); }

    // The world map; the description's record belongs to the page.
    virtual void LoadMap(const void* description) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void SetMapRegionState(int regionId, int state) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void ZoomMap(double scale, POINT* point, bool fitColoured, bool wholeMap)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual double GetMapZoom() { return PAGE_IFACE_UNSUPPORTED(), 0.0; }

    // Language and skin switches; silent where a view has nothing to redo.
    virtual void RetranslateTexts() {}
    virtual void ReapplySkin() {}

    // Hands the view a data object of a kind the page defines.
    virtual int SetData(int kind, const void* data) { return PAGE_IFACE_UNSUPPORTED(), 0; }

    // Attaches the controller; the view owns it from then on.
    virtual void SetControl(IControls* control) { mControl = control; }
    IControls* GetControl() const { return mControl; }

private:
    IControls* mControl = nullptr;
};

class IControls
{
public:
    // Attaches itself to the view (when there is one).
    explicit IControls(IView* view)
    {
        if (view != nullptr)
            view->SetControl(this);
    }
    IControls(const IControls&) = delete;
    IControls& operator=(const IControls&) = delete;

    virtual void SetView(IView* view)
    {
        if (view != nullptr)
            view->SetControl(this);
    }
    virtual ~IControls() = default;

    // A button click or menu choice of the view.
    virtual void OnCommand(int itemId, int code) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OpenUrl(int itemId, std::u16string urlKey, bool endView, bool openExternal)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void OnEditChanged(int itemId, std::u16string text) { PAGE_IFACE_UNSUPPORTED(); }
    // A cell button of a list: the current row's id, the clicked cell's data, the
    // current row's item data.
    virtual int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData)
    {
        return PAGE_IFACE_UNSUPPORTED(), 0;
    }
    // A combo cell got a new value; non-zero when handled.
    virtual int OnListComboChanged(int rowId, uint32_t itemData, int zero, std::u16string text)
    {
        return PAGE_IFACE_UNSUPPORTED(), 0;
    }
    virtual void OnListSelChanged(int listId, uint32_t itemData) { PAGE_IFACE_UNSUPPORTED(); }
    // Three words whose meaning the view fixes.
    virtual int OnListValueChanged(int first, uint32_t second, int third)
    {
        return PAGE_IFACE_UNSUPPORTED(), 0;
    }
    virtual void OnListSelCleared(int listId) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OnListGroupButton(int listId, int groupId, std::u16string caption)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    virtual void OnListRowButton(int listId, uint32_t itemData, std::u16string text)
    {
        PAGE_IFACE_UNSUPPORTED();
    }
    // kind: 0, 1, 2 for the world map's three selection messages.
    virtual void OnMapClick(int regionId, POINT* point, int kind) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OnMapHover(int regionId, POINT* point) { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OnTimer(int timerId) { PAGE_IFACE_UNSUPPORTED(); }
    // The view's first paint, once; most controllers have no use for it.
    virtual void OnViewPainted() {}
    virtual std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra)
    {
        return PAGE_IFACE_UNSUPPORTED(), std::u16string();
    }
    // Whether a group row gets a button, with its caption, id, options and colour.
    virtual bool GetListGroupInfo(int listId, std::u16string groupName, std::u16string* caption, int* groupId,
                                  std::vector<std::u16string>* options, COLORREF* colour)
    {
        return PAGE_IFACE_UNSUPPORTED();
    }
    // Sort order of two rows, given by their item data: -1, 0, 1.
    virtual int CompareListItems(int listId, uint32_t rowA, uint32_t rowB, int column)
    {
        return PAGE_IFACE_UNSUPPORTED(), 0;
    }
    virtual bool GetPageSetting(int settingId) { return PAGE_IFACE_UNSUPPORTED(); }
    virtual bool SaveViewState(uintptr_t first, uintptr_t second, uintptr_t third)
    {
        return PAGE_IFACE_UNSUPPORTED();
    }
    virtual bool LoadViewState(uintptr_t first, uintptr_t second, uintptr_t third)
    {
        return PAGE_IFACE_UNSUPPORTED();
    }
    // The controller's start: RegisterItemIDs, then OnViewCreated once the window exists.
    virtual void RegisterItemIDs() { PAGE_IFACE_UNSUPPORTED(); }
    virtual void OnViewCreated() { PAGE_IFACE_UNSUPPORTED(); }
    // Drains the event queue; the view's drain timer calls it.
    virtual void ProcessEvents() { PAGE_IFACE_UNSUPPORTED(); }
    // The view has started its drain timer: from now on its queue may be drained at any turn of the loop.
    virtual void OnDrainStarted() {}
    virtual void OnViewActivated() { PAGE_IFACE_UNSUPPORTED(); }
};

inline IView::~IView()
{
    delete mControl;
}
