// DeviceContentsControl: the controller of the device-contents page (view 3).
// It watches the back end's and the application's events, keeps what it has
// seen in m_pageState, and validates the device content (a new collection of
// the install model) only once the device, its content, the region table, the
// store state and the expired-content check are known and nothing else runs
// on the device. When the items arrive it fills the region list or colours the
// map, asks for a space calculation and offers the install or a no-fit warning.
// It reaches its window only through IView; no Qt type appears here.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/device/device_page_port.h"
#include "pages/device/map_desc.h"
#include "pages/framework/page_control.h"

struct INSTALL_ITEM;

class DeviceContentsControl : public CPageControl
{
public:
    // Flags of m_pageState.
    enum PAGE_STATE : uint32_t
    {
        LoggedIn = 0x1,
        DeviceConnected = 0x2,
        ContentChanged = 0x4,
        UpdatesAvailable = 0x8,
        BackupRunning = 0x10,
        RegionTableKnown = 0x20,
        ItemsReady = 0x40,
        StoreStateKnown = 0x80,
        TransferRunning = 0x100,
        SoftwareUpdated = 0x800,
        RefreshPending = 0x1000,
        ExpiredChecked = 0x2000,
        RevalidateRequested = 0x4000,
        ValidationAllowed = 0x10000,
    };
    // The view timers of the page.
    static constexpr int TIMER_SPACE_DEBOUNCE = 6754;
    static constexpr int TIMER_DETACH = 6755;
    // How often a closed wizard waits again for content still pending on the
    // device before the page stops asking.
    static constexpr int kMaxWizardClosedRetries = 50;

    // port null: the default port.
    explicit DeviceContentsControl(IView* view, DEVICE_PAGE_PORT* port = nullptr);
    ~DeviceContentsControl() override;

    // The process's current device-contents controller, or null.
    static DeviceContentsControl* GetCurrent();

    void ValidateDeviceContent();
    virtual void UpdateSummary(bool refill);
    virtual int FillRegionList();
    void RefreshMapRegions();
    void RequestSpaceCalculation();
    void SetRegionChoice(uint32_t regionKey, bool checked, bool restartTimer);
    void ApplyRegionChoices();
    void StartInstallWizard();
    void ShowRegionDetails(uint32_t regionKey);
    void SetInfoText(const std::u16string& key);
    void SetStatusText(const std::u16string& key);
    // A status text made of translated parts and figures: shown as it is.
    void SetComposedStatusText(const std::u16string& text);
    void SetNoFitText(const std::u16string& text);

    uint32_t GetPageState() const { return m_pageState; }
    int GetNoFit() const { return m_noFit; }
    bool IsInstallOffered() const { return m_installOffered != 0; }
    const std::map<int32_t, std::unique_ptr<HOTSPOT>>& GetHotspots() const { return m_hotspots; }

    // IControls.
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    int OnListValueChanged(int rowId, uint32_t itemData, int checked) override;
    void OnMapHover(int regionId, POINT* point) override;
    void OnTimer(int timerId) override;
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;
    bool GetPageSetting(int settingId) override;
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnViewActivated() override;

    // Event handlers.
    void OnBackendStarted() override;
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnDeviceContentChanged() override;
    void OnContentRevalidate() override;
    void OnUserLoggedIn(intptr_t p1) override;
    void OnUserLoggedOut() override;
    void OnBackupStarted() override;
    void OnRestoreStarted() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnRestoreFinished(intptr_t p1) override;
    void OnTransferStarted() override;
    void OnTransferEnded() override;
    void OnExpiredContent(intptr_t p1) override;
    void OnRefresh(intptr_t p1) override;
    void OnEvent900087() override;
    void OnEvent90001F(intptr_t p1) override;
    void OnEvent90001C() override;
    void OnEvent900100() override;
    void OnContentListChanging() override;
    void OnContentListChanged() override;
    void OnEvent900081(intptr_t p1) override;
    void OnItemsReady() override;
    void OnEvent900082(intptr_t p1) override;
    void OnSpaceCalculated(const ZEVSTATUS& status) override;
    void OnRightsUpdated(intptr_t p1) override;
    void OnInstallDone(const ZEVSTATUS& status) override;
    void OnSoftwareUpdated() override;
    void OnWizardClosed() override;
    void OnRefreshDeviceContents() override;
    void OnRootSwUpdate(intptr_t p1) override;
    void OnRootSwDone() override;
    void OnRootSwPostinstall() override;
    void OnDetachVolume(intptr_t p1) override;
    void OnLanguageChanged() override;
    void OnEvent900049(intptr_t) override {}
    void OnEvent900055(intptr_t) override {}

protected:
    // The logical items of the page.
    enum ITEM
    {
        ITEM_INSTALL = 0,
        ITEM_MORE = 1,
        ITEM_HIDE_DETAILS = 2,
        ITEM_SYSTEM_UPDATES = 3,
        ITEM_INFO_TEXT = 4,
        ITEM_NOFIT_TEXT = 5,
        ITEM_STATUS_TEXT = 6,
        ITEM_REGION_LIST = 8,
        ITEM_PACKAGE_LIST = 9,
        ITEM_MAP = 10,
        ITEM_NOFIT_PICTURE = 12,
        ITEM_FRAME = 13,
        ITEM_NO_CONTENTS = 14,
        ITEM_BROWSE = 15,
        ITEM_DETAILS_TITLE = 16,
        ITEM_LEGEND = 17,
    };

    DEVICE_PAGE_PORT& Port() { return *m_port; }
    std::u16string L(const char16_t* key) { return m_port->TranslateText(key); }
    void Enable(int index, bool enable);
    void Show(int index, bool show);
    void SetTextColour(int index, COLORREF colour);
    void ShowNoFitWarning();
    int MapStateOf(uint32_t regionKey, const std::u16string& label);
    // The refresh's completion, back on the UI thread.
    void OnRefreshCompleted();

    bool m_simpleMode = false;
    // The number a status text's "%d" shows.
    int m_statusCount = 0;
    uint32_t m_pageState = 0;
    int m_noFit = 0;

private:
    std::map<int32_t, std::unique_ptr<HOTSPOT>> m_hotspots;
    std::unique_ptr<MAP_DESC> m_mapDesc;
    int m_installOffered = 0;
    IView* m_view = nullptr;
    bool m_systemUpdateShown = false;
    int m_netConnected = 0;
    std::vector<INSTALL_ITEM*> m_items;
    // Keeps the records of m_items alive while the page shows them: the
    // model keeps a replaced set only until the next one replaces it.
    std::shared_ptr<const void> m_itemsHold;
    int32_t m_ContentListChangingCounter = 0;
    std::u16string m_infoTextKey;
    std::u16string m_statusTextKey;
    bool m_statusTextComposed = false; // m_statusTextKey holds a composed text, no key
    std::u16string m_noFitText;
    int m_wizardClosedRetries = 0;
    DEVICE_PAGE_PORT* m_port = nullptr;
    // Cleared by the destructor; a completion arriving later does nothing.
    std::shared_ptr<std::atomic<bool>> m_alive;
};
