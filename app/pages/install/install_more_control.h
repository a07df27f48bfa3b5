// InstallMoreControl: the controller of the basic install wizard. It shows
// the content regions on the world map and in a list, lets the user move each
// region's choice by click, toggle or drop-down, shows one region's items and
// the space the choices need, and ends by handing the install, the advanced
// page or the close on as an event. It drives its window only through IView.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/install_records.h"
#include "pages/framework/page_control.h"
#include "pages/install/install_records.h"
#include "registry/iregistry.h"

class InstallMoreControl : public CPageControl
{
public:
    // Logical items of the page.
    enum ITEM
    {
        ITEM_CANCEL = 0,
        ITEM_ADVANCED = 1,
        ITEM_APPLY = 2,
        ITEM_UPGRADE_ALL = 3,
        ITEM_HIDE_DETAILS = 5,
        ITEM_ZOOM = 6,
        ITEM_INFO = 8,
        ITEM_SIZE = 9,
        ITEM_WARNING = 11,
        ITEM_ADDITIONAL = 12,
        ITEM_USED_CAPTION = 13,
        ITEM_HIDDEN = 15,
        ITEM_REGIONS = 16,
        ITEM_DETAILS = 17,
        ITEM_MAP = 18,
        ITEM_DETAILS_TITLE = 19,
        ITEM_COUNTRIES = 20,
        ITEM_STORAGE_BAR = 21,
    };
    enum TIMER
    {
        TIMER_START = 222,
        TIMER_REFRESH = 223,
        TIMER_SPACE = 224,
    };
    // The record SaveViewState and LoadViewState take as their second argument.
    struct HOTSPOT_RECTS
    {
        uint32_t word = 0;
        std::map<uint32_t, RECT> rects;
    };
    // The read buffer of the stored rectangles, and the entries that fit in it.
    static constexpr size_t HOTSPOT_BUFFER_SIZE = 8192;
    static constexpr size_t HOTSPOT_ENTRY_SIZE = 20;

    // mode: 0 device maintenance, 1 install.
    InstallMoreControl(IView* view, int mode);
    ~InstallMoreControl() override;

    // IControls.
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    int OnListComboChanged(int rowId, uint32_t itemData, int zero, std::u16string text) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    void OnListGroupButton(int, int, std::u16string) override {}
    void OnMapClick(int regionId, POINT* point, int kind) override;
    void OnMapHover(int regionId, POINT* point) override;
    void OnTimer(int timerId) override;
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;
    bool SaveViewState(uintptr_t first, uintptr_t second, uintptr_t third) override;
    bool LoadViewState(uintptr_t first, uintptr_t second, uintptr_t third) override;
    void RegisterItemIDs() override;
    void OnViewCreated() override;

    // Page events.
    void OnUserLoggedIn(intptr_t p1) override;
    void OnUserLoggedOut() override {}
    void OnDeviceConnected(intptr_t) override {}
    void OnPauseChanged(bool) override {}
    void OnDeviceDisconnected() override;
    void OnSpaceCalculated(const ZEVSTATUS& status) override;
    void OnContentListChanging() override;

    // The value layout of the stored rectangles: word, count, then per entry
    // the key and left, top, right, bottom, all 32-bit little-endian.
    static std::vector<uint8_t> EncodeHotspotRects(const HOTSPOT_RECTS& rects);
    // False, leaving rects alone, when the bytes are shorter than their count says.
    static bool DecodeHotspotRects(const uint8_t* data, size_t size, HOTSPOT_RECTS& rects);
    // The registry the rectangles go to; null takes the program's.
    void SetRegistry(IREGISTRY* registry) { m_registry = registry; }

    // The page's operations.
    void SetUpWorldMap(const REGION_OUTLINES* definitions);
    void StartSetUp();
    void FillRegionList();
    void RefreshAllRows();
    void UpdateRegionRow(uint32_t key, bool updateMap, bool requestSpace);
    void RequestSpace(bool now);
    void ShowAdditionalSpace(int64_t size, bool workingFolder, bool several);
    void UpdateButtons();
    void ShowRegionInfo(const HOTSPOT* hotspot);
    void ShowRegionDetails(uint32_t key);
    void CloseRegionDetails();

    const MAP_DESC& GetMapDesc() const { return m_mapDesc; }
    int GetSpaceState() const { return m_spaceState; }

protected:
    // The connected device and its kind; false when none can be read. The
    // set-up worker and the start ask here.
    virtual bool ReadConnectedDevice(int32_t* kind);
    // Waits for the set-up worker (tests and the destructor).
    void JoinSetUp();

private:
    void Show(int item, bool show);
    void Enable(int item, bool enable);
    void SetText(int item, const std::u16string& text);
    void Invalidate(int item);
    void CycleRegion(uint32_t key);
    void ToggleRegion(uint32_t key);
    static void Fire(ZEVEventType id);

    MAP_DESC m_mapDesc;
    std::map<uint32_t, std::unique_ptr<HOTSPOT>> m_hotspots;
    std::vector<INSTALL_ITEM*> m_items;
    // Keeps the records of m_items alive while the page shows them: the
    // model keeps a replaced set only until the next one replaces it.
    std::shared_ptr<const void> m_itemsHold;
    uint64_t m_reservedSize = 0;
    std::atomic<int> m_setupDone{0};
    int m_initDone = 0;
    int m_mapReady = 0;
    int32_t m_hoveredKey = -1;
    int m_spaceState = 0;
    std::mutex m_setupLock;
    std::thread m_setupThread;
    bool m_setupRunning = false;
    // Shared with the worker's posted call, which must not reach a gone page.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    IREGISTRY* m_registry = nullptr;
};

// The wizard page open now (set by its constructor).
extern InstallMoreControl* g_pInstallMoreControl;
