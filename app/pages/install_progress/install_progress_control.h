// InstallProgressControl: the controller of the install progress page, the
// install wizard's last page. It starts the planned install, turns the back
// end's progress, step and completion events into the overall and item bars,
// a message text and a grid of per-step results, lets the user interrupt,
// offers a retry after a failure, an error report and the errors web page, and
// on closing tells the device-contents page whether to refresh its contents.
// It reaches its window only through IView; no Qt type appears here.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "pages/framework/page_control.h"
#include "pages/install_progress/install_progress_port.h"
#include "pages/install_progress/install_result_row.h"

class InstallProgressControl : public CPageControl
{
public:
    // Result flags.
    enum RESULT_FLAG : uint32_t
    {
        InterruptedByUser = 0x1,
        DeviceLost = 0x2,
        StepFailed = 0x4,
        StoppedOnError = 0x8,
    };
    // States.
    enum STATE : int
    {
        Ended = 0,
        Running = 1,
        AskingInterrupt = 2,
    };
    // Logical items.
    enum ITEM : int
    {
        ItemOk = 0,
        ItemCancel = 1,
        ItemYes = 2,
        ItemNo = 3,
        ItemOverallBar = 4,
        ItemItemBar = 5,
        ItemItemCaption = 6,
        ItemMessage = 7,
        ItemOnlyErrors = 8,
    };
    static constexpr int TIMER_START = 101;
    // The grid's notification codes.
    static constexpr int NOTIFY_ERROR_CELL = 224;
    static constexpr int NOTIFY_DONE_CELL = 2;

    // {item handle, step number}, ordered by handle, then step.
    using ROW_KEY = std::pair<uint32_t, int32_t>;

    // port null: the default port.
    explicit InstallProgressControl(IView* view, INSTALL_PROGRESS_PORT* port = nullptr);
    ~InstallProgressControl() override;

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnTimer(int timerId) override;
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    bool GetPageSetting(int settingId) override { return false; }

    // Page events.
    void OnDownloadStarted(intptr_t p1) override;
    void OnDownloadProgress(intptr_t p1, DATA_PROGRESS* progress) override;
    void OnInstallProgress(intptr_t p1, DATA_PROGRESS* progress) override;
    void OnDeleteProgress(intptr_t p1, DATA_PROGRESS* progress) override;
    void OnStatusMessage(intptr_t p1, std::u16string* text) override;
    void OnInstallError(INSTALL_ERROR_DATA* data) override;
    void OnInstallStatus(const ZEVSTATUS& status) override;
    void OnInstallDone(const ZEVSTATUS& status) override;
    void OnTransferSpaceWarning() override;
    void OnDeviceDisconnected() override;
    void OnDetachVolume(intptr_t p1) override;

    // Takes the record over (frees it in every case).
    void OnDataProgress(DATA_PROGRESS* progress);
    void RefillResultList(bool onlyErrors);
    void OpenErrorsPage(uint32_t rowId);
    void ClosePage();
    void StopOnError();
    void ReportUserAbort();
    void ReportDeviceLost();
    void OfferRetry();

    uint32_t GetResultFlags() const { return m_resultFlags; }
    int GetState() const { return m_state; }
    uint64_t GetTotalSize() const { return m_totalSize; }
    uint64_t GetCountedSize() const { return m_countedSize.Value(); }
    bool GetRefreshOnClose() const { return m_refreshOnClose; }
    const std::map<ROW_KEY, INSTALL_RESULT_ROW>& GetRows() const { return m_rows; }

private:
    int Item(int index) const { return GetUIItemID(index); }
    void Show(int index, bool show);
    void SetText(int index, const std::u16string& text);
    void ShowBars(bool show);
    std::u16string Tr(const std::u16string& key) { return m_port->TranslateText(key); }
    // Registers the key's row number (the row's id when numbered) and stores
    // the row; hands it to the view unless shown is false.
    void StoreRow(const ROW_KEY& key, INSTALL_RESULT_ROW& row, bool show, bool numbered = true);
    void ReportPageRow(const std::u16string& nameKey, const std::u16string& statusKey);
    // Rows of steps still under way (a bar not full) of the item handle, or of
    // every item when all, go no further: they fail with why (statusKey).
    void EndUnfinishedRows(uint32_t handle, bool all, const std::u16string& statusKey);
    bool Succeeded(const ZEVSTATUS& status) const;

    bool m_onlyErrors = false;
    uint32_t m_resultFlags = 0;
    std::map<ROW_KEY, uint32_t> m_rowNumbers;
    std::map<ROW_KEY, INSTALL_RESULT_ROW> m_rows;
    IView* m_view = nullptr;
    INSTALL_PROGRESS_PORT* m_port = nullptr;
    uint64_t m_totalSize = 0;
    UINT64_PAIR m_countedSize;
    std::u16string m_lastFile;
    UINT64_PAIR m_lastProgress;
    bool m_abortedByUser = false;
    bool m_refreshOnClose = false;
    int m_state = Running;
    bool m_detachPending = false;
    bool m_reportSent = false;
    // Package keys whose write onto the device completed, and those with a
    // failed step: only the first without the second count as installed.
    std::set<uint32_t> m_writtenKeys;
    std::set<uint32_t> m_failedKeys;
};
