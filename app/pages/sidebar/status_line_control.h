// StatusLineControl: the status line's controller. Status codes become texts
// on the upper or lower line through a fixed table; a text that is not busy
// (or is marked to expire) is cleared after 6.5 s; only the upper line runs
// the busy animation. Every text shown is appended to the status history.
#pragma once

#include <memory>
#include <string>

#include "baselib/datamodel/model_ref.h"
#include "pages/framework/page_control.h"
#include "pages/sidebar/bar_host.h"

// Logical items of the status line.
enum STATUS_LINE_ITEM
{
    STATUS_ITEM_LINE1 = 0,
    STATUS_ITEM_LINE2 = 1,
    STATUS_ITEM_1139 = 2,
    STATUS_ITEM_HISTORY = 3,
};

inline constexpr int STATUS_TIMER_CLEAR_LINE1 = 6537;
inline constexpr int STATUS_TIMER_CLEAR_LINE2 = 6538;
inline constexpr int STATUS_TIMER_HISTORY_BUTTON = 6539;
inline constexpr int STATUS_LINE_EXPIRY_MS = 6500;

// IView::SetData's pair for the page-loading bar.
struct STATUS_LINE_PROGRESS
{
    int progress = 0;
    int maximum = 0;
};

// One row of the status table.
struct STATUS_CODE_ENTRY
{
    int code;
    const char16_t* text; // the English text, the translation's key; null: nothing is shown
    int line;             // 0 upper, 1 lower
    bool busy;
    bool expires;   // cleared after 6.5 s though busy
    bool withColon; // "<translation>:  " before the payload
    bool translate;
};
// The row of code, or null for a code outside the table.
const STATUS_CODE_ENTRY* FindStatusCode(int code);

class StatusLineControl : public CPageControl
{
public:
    StatusLineControl(IView* view, std::unique_ptr<IBarHost> host);

    // Shows text (with suffix appended) on line 0 (upper) or 1 (lower).
    void ShowLine(std::u16string text, const std::u16string* suffix, bool busy, bool expire, int line);
    // The content pre-caching's progress (0 to 1) and current file.
    void OnPrecachingProgress(double progress);
    void OnPrecachingFile(const std::u16string& file);
    // The model viewers' deliveries (UI thread).
    void OnPrecachingProgressValue(double progress) { OnPrecachingProgress(progress); }
    void OnPrecachingFileValue(WSTRING file) { OnPrecachingFile(file.c_str()); }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnTimer(int timerId) override;

    void OnRestoreStarted() override;
    void OnRestoreFinished(intptr_t p1) override;
    void OnBackupStarted() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnStatusMessage(intptr_t code, std::u16string* text) override;
    void OnWebProgress(intptr_t p1, uintptr_t p2) override;
    void OnHistoryCommand() override;

private:
    void ShowPrecachingState();
    void Upper(const char16_t* key, bool busy);

    std::unique_ptr<IBarHost> mHost;
    // The content pre-caching model; without a system model it has no viewers.
    MODEL_REF mPrecaching{"pellora.precaching", 18};
    bool mBusy = false;
    double mDownloadProgress = 0.0;
    std::u16string mDownloadFile;
    STATUS_LINE_PROGRESS mProgress;
};
