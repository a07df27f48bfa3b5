/*
 * Ties the program-update model to the popup's single list row and to its end. Watch feeds
 * progress and status into handlers that finish the popup through End, StartStep sets the download
 * going, and OnClose stops it. The handlers check mEnded, which End sets, so the first of them to
 * finish the popup settles its result.
 */
#include "pages/popups/self_update_flow.h"

#include <cstring>

#include "pages/framework/iview.h"
#include "pages/popups/popup_port.h"

// 18 is the length of each model name and must change with it, as must the lengths given to
// GetChild below.
SELF_UPDATE_FLOW::SELF_UPDATE_FLOW(IView* view)
    : SELF_UPDATE_FLOW(view, std::make_unique<MODEL_REF>("pellora.selfupdate", 18),
                       std::make_unique<MODEL_REF>("pellora.precaching", 18))
{
}

SELF_UPDATE_FLOW::SELF_UPDATE_FLOW(IView* view, std::unique_ptr<MODEL_REF> update,
                                   std::unique_ptr<MODEL_REF> precaching)
    : mView(view), mUpdate(std::move(update)), mPrecaching(std::move(precaching))
{
}

// The first values arrive during this call, so a progress already at 1.0 ends the popup from here.
// OnProgress draws on row 0, which FillList adds.
void SELF_UPDATE_FLOW::Watch()
{
    mUpdate->WatchDouble("download_progress", this, &SELF_UPDATE_FLOW::OnProgress);
    mUpdate->WatchText("status_message", this, &SELF_UPDATE_FLOW::OnStatus);
}

void SELF_UPDATE_FLOW::CallChild(MODEL_REF& model, const char* name)
{
    if (auto child = model.GetChild(name, int32_t(std::strlen(name))))
        child->Call();
}

void SELF_UPDATE_FLOW::FillList()
{
    POPUP_PORT& port = GetPopupPort();
    TEXT_LIST_ROW row;
    if (auto name = mUpdate->GetChild("package_name", 12))
        row.texts[0] = name->GetText().value_or(WSTRING()).c_str();
    row.texts[1] = port.TranslateText(u"Self update");
    int64_t size = 0;
    if (auto child = mUpdate->GetChild("download_size", 13))
        size = child->GetInt64().value_or(0);
    row.texts[2] = port.FormatSize(size, 1);
    mView->BeginFillList(kListId);
    mView->AddListItem(kListId, &row);
    mView->EndFillList(kListId);
}

void SELF_UPDATE_FLOW::StartStep()
{
    GetPopupPort().SaveSkinForSelfUpdate();
    std::unique_ptr<MODEL_REF> enabled = mPrecaching->GetChild("enabled", 7);
    // Without a readable flag, pre-caching is left alone and nothing is restored.
    const std::optional<bool> was = enabled ? enabled->GetBool() : std::nullopt;
    if (was)
        enabled->SetBool(false);
    CallChild(*mUpdate, "start_update");
    if (was)
        enabled->SetBool(*was);
}

void SELF_UPDATE_FLOW::End(int result)
{
    // Set before EndView, so that a delivery arriving while the view closes is already ignored.
    mEnded = true;
    mView->EndView(result);
}

void SELF_UPDATE_FLOW::OnProgress(double value)
{
    // A value delivered after the end (the last deliveries still queued) changes nothing.
    if (mEnded)
        return;
    if (value < 1.0)
    {
        // The fraction becomes a whole percentage, rounded down: 0.999 gives 99. Negative values
        // become 0, as converting them to unsigned is undefined.
        const uint64_t done = value > 0 ? uint64_t(value * 100) : 0;
        mView->SetListItemProgress(kListId, 0, 0, 100, done);
        return;
    }
    mView->SetListItemProgress(kListId, 0, 0, 100, 100);
    End(1);
}

void SELF_UPDATE_FLOW::OnStatus(WSTRING message)
{
    if (mEnded || message.IsEmpty())
        return;
    CallChild(*mUpdate, "stop_update");
    // Ends the popup before the message box, so deliveries made while the box is open are ignored.
    End(2);
    // The update component's texts are keys of the language packs.
    POPUP_PORT& port = GetPopupPort();
    port.ShowMessageBox(0, port.TranslateText(u"Download error"), port.TranslateText(message.c_str()), 1);
}

void SELF_UPDATE_FLOW::OnClose()
{
    CallChild(*mUpdate, "stop_update");
    End(0);
}
