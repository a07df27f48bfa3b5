/*
 * Turns device, server and backup events into text on the status line's two lines and clears
 * finished messages after a time. Handlers that show text end in ShowLine, which adds to the
 * history, sets the line's clear timer and, for the upper line, switches the busy animation.
 * Status codes first pass through kStatusTable, which settles the line, the busy mark, the expiry
 * and the format. OnTimer clears a line by the same path, with an empty text. The item ids must be
 * registered before a text is shown, since GetUIItemID turns the logical items into dialog items.
 */
#include "pages/sidebar/status_line_control.h"

#include <cstdio>

#include "pages/sidebar/sidebar_texts.h"

namespace
{
// The columns follow STATUS_CODE_ENTRY: code, text, line, busy, expires, withColon, translate.
// Code 0 is busy without expiry, so its text stays until the lower line gets another one; code 17
// is busy too but expires after 6.5 s. On a lower-line row the busy mark only holds back the clear
// timer, as that line has no animation.
const STATUS_CODE_ENTRY kStatusTable[] = {
    {0, u"Searching for supported device.", 1, true, false, false, true},
    {1, u"Supported device is found.", 1, false, false, false, true},
    {2, u"Device is connected.", 1, false, false, false, true},
    {3, u"No supported device is found.", 1, false, false, false, true},
    {4, u"Registering device to the update server.", 0, true, false, false, true},
    {5, u"Device is registered to the update server.", 0, false, false, false, true},
    {6, u"Device couldn't register to the update server.", 0, false, false, false, true},
    {7, u"Logging in to the update server.", 0, true, false, false, true},
    {8, u"User is logged in to the update server.", 0, false, false, false, true},
    {9, u"Access to the update server is denied.", 0, false, false, false, true},
    {10, u"Connecting to the update server.", 0, true, false, false, true},
    {11, u"Connected to the update server.", 0, false, false, false, true},
    {12, u"Getting catalog from the update server.", 0, true, false, false, true},
    {13, u"Content catalog is received.", 0, false, false, false, true},
    {14, u"Copying file", 1, false, false, true, true},
    {15, u"Deleting file", 1, false, false, true, true},
    {16, u"Creating directory", 1, false, false, true, true},
    {17, u"Parsing contents on device:", 1, true, true, true, true},
    {18, u"Device Manager is initializng...", 1, false, false, false, true},
    {19, u"Device Manager is initialized.", 1, false, false, false, true},
    {20, u"Searching for new contents on the server.", 0, true, false, false, true},
    {21, u"Server responded.", 0, false, false, false, true},
    {22, u"Searching for map fixes on the server.", 0, true, false, false, true},
    {23, u"Server responded.", 0, false, false, false, true},
    {24, u"Retrieving personalized offers for your device.", 0, true, false, false, true},
    {25, u"Offers updated.", 0, false, false, false, true},
    {26, nullptr, 0, false, false, false, false},
    {27, u"Searching for language files update.", 0, true, false, false, true},
    {28, u"Language files are up to date.", 0, false, true, false, true},
    {29, u"Getting language files from the server.", 0, true, false, false, true},
    {30, u"Language files are updated.", 0, false, true, false, true},
    {200, u"Pellora is connected to the internet.", 0, false, false, false, true},
    {201, u"Pellora is disconnected from the internet.", 0, false, false, false, true},
    {202, u"Pellora software update found.", 0, false, false, false, true},
    {203, u"Your Pellora software is up to date.", 0, false, false, false, true},
    {204, u"Searching for software update.", 0, true, false, false, true},
    {205, u"Comparing data on the device with the server responses.", 1, true, false, false, true},
    {206, u"", 1, false, false, false, false},
};
} // namespace

const STATUS_CODE_ENTRY* FindStatusCode(int code)
{
    // The codes jump from 30 to 200, so a code is no index into the table and has to be searched
    // for. The row returned is static and stays valid.
    for (const STATUS_CODE_ENTRY& entry : kStatusTable)
    {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

StatusLineControl::StatusLineControl(IView* view, std::unique_ptr<IBarHost> host)
    : CPageControl(view), mHost(std::move(host))
{
    // Progress and file name arrive as separate deliveries; each handler stores its value and
    // shows both again.
    mPrecaching.WatchDouble("download_progress", this, &StatusLineControl::OnPrecachingProgressValue);
    mPrecaching.WatchText("download_file", this, &StatusLineControl::OnPrecachingFileValue);
}

void StatusLineControl::RegisterItemIDs()
{
    for (int index : {STATUS_ITEM_LINE1, STATUS_ITEM_LINE2, STATUS_ITEM_HISTORY, STATUS_ITEM_1139})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void StatusLineControl::OnViewCreated()
{
    // A one-shot delay of 100 ms: OnTimer then shows or hides the history button by the
    // configuration and stops this timer.
    GetView()->SetTimer(STATUS_TIMER_HISTORY_BUTTON, 100);
}

void StatusLineControl::ShowLine(std::u16string text, const std::u16string* suffix, bool busy, bool expire,
                                 int line)
{
    IView* view = GetView();
    // A text that comes before the view is ready is dropped and does not reach the history either.
    if (!view->IsViewInitialized())
        return;
    if (suffix != nullptr)
        text += *suffix;
    mHost->AppendStatusHistory(text);
    const bool timed = !busy || expire;
    if (line == 1)
    {
        // The old timer goes first, as a busy text sets none of its own. After code 3 and then
        // code 0, both on the lower line, the timer of code 3 would otherwise wipe the search text
        // while the search still runs.
        view->KillTimer(STATUS_TIMER_CLEAR_LINE2);
        if (timed)
            view->SetTimer(STATUS_TIMER_CLEAR_LINE2, STATUS_LINE_EXPIRY_MS);
        view->SetItemText(GetUIItemID(STATUS_ITEM_LINE2), text);
        // Leaving here keeps lower-line texts away from mBusy, so they neither start nor stop the
        // animation.
        return;
    }
    view->KillTimer(STATUS_TIMER_CLEAR_LINE1);
    if (timed)
        view->SetTimer(STATUS_TIMER_CLEAR_LINE1, STATUS_LINE_EXPIRY_MS);
    view->SetItemText(GetUIItemID(STATUS_ITEM_LINE1), text);
    // The indicator is switched on a change only: codes 4 and 7 in a row, both busy, show it once,
    // and code 8 hides it.
    if (busy != mBusy)
    {
        if (busy)
            view->ShowBusyIndicator();
        else
            view->HideBusyIndicator();
        mBusy = busy;
    }
}

void StatusLineControl::OnTimer(int timerId)
{
    switch (timerId)
    {
    case STATUS_TIMER_CLEAR_LINE1:
        // The empty text is not busy, so ShowLine sets this same timer again. The kill has to come
        // after it, or the line would be cleared anew every 6.5 s.
        ShowLine(std::u16string(), nullptr, false, false, 0);
        GetView()->KillTimer(STATUS_TIMER_CLEAR_LINE1);
        break;
    case STATUS_TIMER_CLEAR_LINE2:
        ShowLine(std::u16string(), nullptr, false, false, 1);
        GetView()->KillTimer(STATUS_TIMER_CLEAR_LINE2);
        break;
    case STATUS_TIMER_HISTORY_BUTTON:
        GetView()->ShowItem(GetUIItemID(STATUS_ITEM_HISTORY),
                            mHost->GetConfigBool("features", "show_historybtn_onstatus", false));
        GetView()->KillTimer(STATUS_TIMER_HISTORY_BUTTON);
        break;
    default:
        break;
    }
}

void StatusLineControl::Upper(const char16_t* key, bool busy)
{
    // No expiry is asked for, so a busy text such as the restore warning stays up until the next
    // text on the upper line.
    ShowLine(mHost->Translate(key), nullptr, busy, false, 0);
}

void StatusLineControl::OnRestoreStarted()
{
    Upper(u"Restoring your device data. Do not disconnect your device!", true);
}

void StatusLineControl::OnRestoreFinished(intptr_t)
{
    Upper(u"Your data has been restored sucessfully.", false);
}

void StatusLineControl::OnBackupStarted()
{
    Upper(u"Backing up your device data. Do not disconnect your device!", true);
}

void StatusLineControl::OnBackupFinished(intptr_t p1)
{
    // A p1 of 0 means the backup was aborted; other values count as success.
    Upper(p1 != 0 ? u"Your data has been backed up successfully." : u"Backup process aborted!", false);
}

void StatusLineControl::OnDeviceConnected(intptr_t)
{
    ShowLine(PlainCaptionText(mHost->GetConnectedDeviceName()) + u" " + mHost->TranslateById(108), nullptr, false, false, 0);
}

void StatusLineControl::OnDeviceDisconnected()
{
    ShowLine(mHost->TranslateById(105), nullptr, false, false, 0);
}

void StatusLineControl::OnStatusMessage(intptr_t code, std::u16string* text)
{
    // The payload is this controller's copy: freed on every path.
    std::unique_ptr<std::u16string> payload(text);
    const STATUS_CODE_ENTRY* entry = FindStatusCode(int(code));
    // A code outside the table is reported and blanks the upper line; its payload is not shown.
    if (!ASSERT_AS(entry != nullptr, "0"))
    {
        ShowLine(std::u16string(), nullptr, false, false, 0);
        return;
    }
    // Code 26 ends here, leaving both lines and their timers as they were.
    if (entry->text == nullptr)
        return;
    std::u16string shown = entry->translate ? mHost->Translate(entry->text) : std::u16string(entry->text);
    // Code 14 with the payload "a.txt" gives "Copying file:  a.txt" when the key has no other
    // translation. A null payload adds nothing after the colon.
    if (entry->withColon)
        shown += u":  ";
    ShowLine(shown, payload.get(), entry->busy, entry->expires, entry->line);
}

void StatusLineControl::OnWebProgress(intptr_t p1, uintptr_t p2)
{
    // The view gets a pointer, so the pair is kept in a member that outlives this call.
    mProgress = {int(p1), int(p2)};
    GetView()->SetData(1, &mProgress);
}

void StatusLineControl::OnHistoryCommand()
{
    GetView()->ShowItem(GetUIItemID(STATUS_ITEM_HISTORY), true);
}

void StatusLineControl::OnPrecachingProgress(double progress)
{
    mDownloadProgress = progress;
    ShowPrecachingState();
}

void StatusLineControl::OnPrecachingFile(const std::u16string& file)
{
    mDownloadFile = file;
    ShowPrecachingState();
}

void StatusLineControl::ShowPrecachingState()
{
    std::u16string text;
    // From 1.0 up the download counts as complete. Between 0 and 1 the percentage is shown, and at
    // 0 or below the text stays empty, which clears the upper line.
    if (mDownloadProgress >= 1.0)
    {
        text = mHost->Translate(u"Cached content files are up to date.");
    }
    else if (mDownloadProgress > 0.0)
    {
        char percent[32];
        // A progress of 0.256 gives " (25.60 %)". Below 1.0 the result is short enough for the
        // buffer, and its plain characters can be widened one at a time.
        std::snprintf(percent, sizeof(percent), " (%.2f %%)", mDownloadProgress * 100.0);
        text = mHost->Translate(u"Getting content files from the server.");
        for (const char* c = percent; *c != 0; ++c)
            text += char16_t(*c);
    }
    // Both lines are written on either change. Neither text is busy, so each delivery restarts
    // both 6.5 s timers, and a download that stops reporting fades from the line by itself.
    ShowLine(text, nullptr, false, false, 0);
    ShowLine(mDownloadFile, nullptr, false, false, 1);
}
