/*
 * Drives the two report popups through one sequence: lock the controls, show half progress, upload
 * through the popup port, then show the outcome and free the closing button. The base class turns
 * button commands into EndView or the virtual Send, and each derived class maps its own dialog's
 * ids to the shared item numbers. The upload's result changes only the status text and the bar,
 * never the popup's result, which is 1.
 */
#include "pages/popups/report_controls.h"

#include "baselib/debugtools/debug_logger.h"
#include "pages/popups/popup_port.h"

// Works on item numbers, not dialog ids: both derived enums must keep 0 for the closing button and
// 1 for Send.
void PopupReportControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case 0:
        GetView()->EndView(1);
        break;
    case 1:
        Send();
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void PopupErrorReportControl::RegisterItemIDs()
{
    AddItemIDPair(1302, ItemClose);
    AddItemIDPair(1308, ItemSend);
    AddItemIDPair(1303, ItemCheck);
    AddItemIDPair(1305, ItemNotes);
    AddItemIDPair(1307, ItemStatus);
    AddItemIDPair(1304, ItemProgress);
}

void PopupErrorReportControl::Send()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    const int close = GetUIItemID(ItemClose);
    const int status = GetUIItemID(ItemStatus);
    // Send disappears before the upload and is not brought back, so one popup makes one attempt,
    // even after a failure.
    view->ShowItem(GetUIItemID(ItemSend), false);
    view->EnableItem(GetUIItemID(ItemCheck), false);
    view->SetItemText(close, port.TranslateText(u"Close"));
    view->EnableItem(close, false);
    view->EnableItem(GetUIItemID(ItemNotes), false);
    DebugLog({"main", 3, __FILE__}, "Sending error report...");
    view->SetItemText(status, port.TranslateText(u"Sending the error report..."));
    view->ResetProgress(ItemProgress);
    // The upload call returns only success or failure, so the bar stands at 50 of 100 until it
    // ends, and stays there if it fails.
    view->SetProgress(ItemProgress, 100, 50, 0, nullptr, 0, 0);
    const std::u16string notes = mNotes;
    if (port.UploadErrorReport(mStatus, notes))
    {
        view->SetProgress(ItemProgress, 100, 100, 0, nullptr, 0, 0);
        view->SetItemText(status, port.TranslateText(u"Error report has been succesfully sent. Thank you!"));
    }
    else
    {
        view->SetItemText(status, port.TranslateText(u"Failed to upload the error report!"));
    }
    // Reached on both outcomes; without it the user could not close the popup by its button.
    view->EnableItem(close, true);
}

void PopupIssueReportControl::RegisterItemIDs()
{
    AddItemIDPair(1344, ItemCancel);
    AddItemIDPair(1343, ItemSend);
    AddItemIDPair(1351, ItemStatus);
    AddItemIDPair(1350, ItemProgress);
}

void PopupIssueReportControl::Send()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    const int cancel = GetUIItemID(ItemCancel);
    const int status = GetUIItemID(ItemStatus);
    // Translated where each text is named, so that the packs' check sees every key.
    const auto showStatus = [&](const std::u16string& text)
    {
        view->ShowItem(status, false);
        view->SetItemText(status, text);
        view->ShowItem(status, true);
    };
    view->EnableItem(GetUIItemID(ItemSend), false);
    view->SetItemText(cancel, port.TranslateText(u"Close"));
    view->EnableItem(cancel, false);
    DebugLog({"main", 3, __FILE__}, "Sending error report...");
    showStatus(port.TranslateText(u"Sending the device report..."));
    view->ResetProgress(ItemProgress);
    view->SetProgress(ItemProgress, 100, 50, 0, nullptr, 0, 0);
    // This popup maps no notes item, so the notes go out empty.
    if (port.UploadErrorReport(mStatus, std::u16string()))
    {
        view->SetProgress(ItemProgress, 100, 100, 0, nullptr, 0, 0);
        showStatus(port.TranslateText(u"Device report has been successfully sent. Thank you!"));
    }
    else
    {
        showStatus(port.TranslateText(u"Failed to upload the device report!"));
    }
    view->EnableItem(cancel, true);
}
