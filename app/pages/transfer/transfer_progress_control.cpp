/*
 * Sends the chosen objects to the back end one at a time and shows their progress in the popup.
 * Next picks an object, TransferOne subscribes to its status event and starts the call, and the
 * back end's callbacks queue notices in a shared block. ProcessEvents drains that queue, and
 * Completed starts the next object or ends the run. A failure reported by a status event stops the
 * run; one known only from the completion or the call's own result is held until the end. The
 * callbacks never touch the view or the controller's members.
 */
#include "pages/transfer/transfer_progress_control.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "backend/install_records.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/events/zev_events.h"
#include "shell/main_app_control.h"

// --- the default port ------------------------------------------------------------------------

std::u16string TRANSFER_PROGRESS_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string TRANSFER_PROGRESS_PORT::GetStatusText(const ZEVSTATUS& status)
{
    return CMainAppControl::GetStatusString(status);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::MoveObject(uint32_t handle, const char16_t* word,
                                             const std::u16string& target, const std::u16string& path,
                                             IMOUNT_INFO::ROOT_TYPE rootType,
                                             ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_MoveObject(handle, 0, word, target, path, rootType, completion, nullptr);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::RestoreObject(uint32_t handle, const char16_t* word,
                                                const std::u16string& target, IMOUNT_INFO::ROOT_TYPE rootType,
                                                ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_RestoreObject(handle, 0, word, target, rootType, completion, nullptr);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::SaveObject(uint32_t handle, const char16_t* word,
                                             ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_SaveObject(handle, 0, word, completion, nullptr);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::SaveObjectDVD(uint32_t handle, const char16_t* word,
                                                ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_SaveObjectDVD(handle, 0, word, completion, nullptr);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::InstallObjectDVD(uint32_t handle, const char16_t* word,
                                                   ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_InstallObjectDVD(handle, 0, word, completion, nullptr);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::ClearDeviceObject(uint32_t handle)
{
    return ZEVR_ClearDeviceObject(handle);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::ClearStoreObject(uint32_t handle)
{
    return ZEVR_ClearStoreObject(handle);
}

ZEVSTATUS TRANSFER_PROGRESS_PORT::CloseObject(uint32_t handle)
{
    return ZEVR_CloseObject(handle, 0);
}

TRANSFER_PROGRESS_PORT& TRANSFER_PROGRESS_PORT::Default()
{
    static TRANSFER_PROGRESS_PORT port;
    return port;
}

// --- what the back end's callbacks share with the controller ---------------------------------

namespace
{
// Progress steps and completions share one queue, so the controller sees them in the order they
// were queued. A progress step leaves call at 0; a completion leaves done, total and file unset.
struct NOTICE
{
    bool completion = false; // else a progress step
    uint32_t handle = 0;
    int call = 0;
    ZEVSTATUS status;
    uint64_t done = 0;
    uint64_t total = 0;
    std::u16string file;
};

const void* Owner(uint32_t handle)
{
    // The handle's number serves as the event's owner key and is not a real address, so it must
    // never be dereferenced. Subscribing and unsubscribing have to build it the same way to match.
    return reinterpret_cast<const void*>(uintptr_t(handle));
}

bool WritesToDevice(int call)
{
    // Tells which side holds the leftovers of a failed copy. A call value added later that writes
    // to the device must be listed here, or its leftovers would be cleared from the store instead.
    return call == TransferProgressControl::CALL_MOVE || call == TransferProgressControl::CALL_PC_TO_DEVICE ||
           call == TransferProgressControl::CALL_DVD_TO_DEVICE;
}
} // namespace

// Held through shared_ptr by the controller and by each callback, so a completion arriving after
// the popup is gone still has a valid queue to write to. The lock guards the queue, the failures
// and failedName; port is set once and read without it. The port is a plain pointer and must
// outlive the last completion.
struct TransferProgressControl::SHARED
{
    explicit SHARED(TRANSFER_PROGRESS_PORT* port) : port(port) {}
    TRANSFER_PROGRESS_PORT* port;
    std::mutex lock;
    std::deque<NOTICE> notices;
    std::map<uint32_t, ZEVSTATUS> failures; // objects whose status event reported a failure
    std::u16string failedName;
};

class TransferProgressControl::STATUS_FUNCTOR final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit STATUS_FUNCTOR(std::shared_ptr<SHARED> shared) : m_shared(std::move(shared)) {}
    ZEVSTATUS Invoke(ZEVEventType, intptr_t first, uintptr_t) override
    {
        const auto* data = reinterpret_cast<const DATA_PROGRESS*>(first);
        if (data == nullptr)
            return ZEVSTATUS_SYSTEM_SUCCESS;
        const std::u16string file = data->GetFileName() != nullptr ? data->GetFileName() : u"";
        std::lock_guard<std::mutex> lock(m_shared->lock);
        // A good step becomes a progress notice. A failure is recorded by object instead, and
        // COMPLETION and Completed look it up later. Ignored failures and user interrupts leave no
        // record, so for those the completion's own status decides.
        if (data->status.Succeeded())
        {
            NOTICE notice;
            notice.handle = data->id;
            notice.status = data->status;
            notice.done = data->curr_completed.Value();
            notice.total = data->itemTotal.Value();
            notice.file = file;
            m_shared->notices.push_back(std::move(notice));
        }
        else if (data->ignoreFlag == 0 && data->status.code != ZEVSTATUS_TRANSFER_EUSER_INTERRUPT.code)
        {
            // A later failure of the same object replaces the earlier one, and failedName holds
            // just the latest name. One name is enough because a single object is with the back
            // end at a time.
            m_shared->failures[data->id] = data->status;
            m_shared->failedName = file;
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::shared_ptr<SHARED> m_shared;
};

// One object's completion. It ends the object's work with the back end on the
// back end's thread: a whole copy is closed (a move's source goes), a failed
// one has its leftovers cleared from the target; the rest is for the UI thread.
class TransferProgressControl::COMPLETION final : public ZEV_COMPLETION_FUNCTOR
{
public:
    COMPLETION(std::shared_ptr<SHARED> shared, uint32_t handle, int call)
        : m_shared(std::move(shared)), m_handle(handle), m_call(call)
    {
    }
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        bool failureRecorded = false;
        {
            // The lock covers only the lookup and is released before the port is called.
            // std::mutex is not recursive, so a status event raised on this thread during
            // CloseObject or a clear would otherwise block on it.
            std::lock_guard<std::mutex> lock(m_shared->lock);
            auto found = m_shared->failures.find(m_handle);
            failureRecorded = found != m_shared->failures.end() && !found->second.Succeeded();
        }
        TRANSFER_PROGRESS_PORT& port = *m_shared->port;
        ZEVSTATUS outcome = status;
        // Both sources must agree: a completion that reports success after a recorded failure
        // still counts as failed, and the target is cleared.
        if (status.Succeeded() && !failureRecorded)
        {
            // A source that could not be removed (its device pulled midway) makes
            // the move no success; the landed copy stays.
            if (m_call == CALL_PC_TO_DEVICE || m_call == CALL_DEVICE_TO_PC)
            {
                if (ZEVSTATUS closed = port.CloseObject(m_handle); closed.Failed())
                    outcome = closed;
            }
        }
        else if (WritesToDevice(m_call))
        {
            // Only what the failed copy left: a complete object is never cleared.
            port.ClearDeviceObject(m_handle);
        }
        else
        {
            port.ClearStoreObject(m_handle);
        }
        NOTICE notice;
        notice.completion = true;
        notice.handle = m_handle;
        notice.call = m_call;
        notice.status = outcome;
        std::lock_guard<std::mutex> lock(m_shared->lock);
        // Queued last, after the close or the clear, so the controller cannot start the next
        // object before this one's cleanup has returned.
        m_shared->notices.push_back(std::move(notice));
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::shared_ptr<SHARED> m_shared;
    uint32_t m_handle;
    int m_call;
};

// --- the controller ---------------------------------------------------------------------------

TransferProgressControl::TransferProgressControl(IView* view, TRANSFER_PROGRESS_PORT* port)
    : CMyProgressDlgControl(view), m_port(port != nullptr ? port : &TRANSFER_PROGRESS_PORT::Default()),
      m_shared(std::make_shared<SHARED>(m_port))
{
    // One functor serves all the objects; the id in the event data tells them apart. The
    // controller owns it and deletes it in the destructor.
    m_statusFunctor = new STATUS_FUNCTOR(m_shared);
}

TransferProgressControl::~TransferProgressControl()
{
    // Objects still under way are unsubscribed before the functor is deleted, so that no
    // subscription points at freed memory. EndSubscription is not used because it erases from the
    // map being walked.
    for (const auto& [handle, call] : m_callbacks)
        ZEVR_UnsubscribeEvent(Owner(handle), ZEV_EVENT_TRANSFER_OBJECT_STATUS, m_statusFunctor, false);
    delete m_statusFunctor;
}

void TransferProgressControl::SetData(TRANSFER_SELECTION* selection, std::vector<TRANSFER_ITEM>* extraItems,
                                      const int* locations)
{
    // Only pointers are kept, and the run consumes the lists: Next removes entries as it goes and
    // Stop clears the selection, so the caller's own vectors shrink. This must be called before
    // OnViewCreated, which starts the run.
    m_dataToCopy = selection;
    m_extraItems = extraItems;
    m_locations = locations;
}

void TransferProgressControl::OnViewCreated()
{
    m_progressView->ShowItem(GetUIItemID(ITEM_CANCEL), false);
    m_progressView->EnableItem(GetUIItemID(ITEM_OK), false);
    // Must be set before Next, whose loop does nothing otherwise. With nothing to send, Next goes
    // straight to Finish and the popup reports success.
    m_running = true;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_STARTED, 0, nullptr);
    Next();
}

void TransferProgressControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CANCEL:
        // Stop prevents further objects from starting but does not interrupt the one already with
        // the back end. While m_busy is set, the buttons are left for Completed to switch when
        // that object ends.
        Stop();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_ENDED, 0, nullptr);
        // Nothing with the back end: the popup may be closed at once.
        if (!m_busy)
        {
            m_progressView->EnableItem(GetUIItemID(ITEM_OK), true);
            m_progressView->EnableItem(GetUIItemID(ITEM_CANCEL), false);
        }
        break;
    case ITEM_OK:
        m_progressView->EndView(1);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void TransferProgressControl::Next()
{
    if (!ASSERT_AS(m_dataToCopy != nullptr, "m_dataToCopy"))
        return;
    // The loop goes on past objects that TransferOne skips and ends once one is under way. A call
    // refused at once re-enters Next through Completed; when that inner run has started an object
    // or finished, this condition ends the outer loop too, so Finish is not run twice.
    while (m_running && !m_busy)
    {
        if (m_extraItems != nullptr && !m_extraItems->empty())
        {
            // Copied because pop_back destroys the original. Extra items go first, from the back
            // of their list; the selection follows from its front.
            const TRANSFER_ITEM item = m_extraItems->back();
            m_extraItems->pop_back();
            TransferOne(0, item, true);
            continue;
        }
        if (!m_dataToCopy->empty())
        {
            const TRANSFER_SELECTION_ENTRY entry = m_dataToCopy->front();
            m_dataToCopy->erase(m_dataToCopy->begin());
            TransferOne(entry.side, entry.item, false);
            continue;
        }
        Finish();
        return;
    }
}

void TransferProgressControl::TransferOne(int side, const TRANSFER_ITEM& item, bool extra)
{
    // Both target and path are needed for a move to a placement. An item with only a target takes
    // its call from the locations, and the PC to device call still passes that target on.
    const bool placed = !item.placementTarget.empty() && !item.placementPath.empty();
    // An extra object goes only to its placement; one without is skipped.
    if (extra && !placed)
        return;
    // The same object twice goes once.
    if (std::find(m_sent.begin(), m_sent.end(), item.handle) != m_sent.end())
        return;
    int call = CALL_MOVE;
    if (!placed)
    {
        if (m_locations == nullptr)
            return;
        // The other side is always the target. With locations {3, 2}, an item from side 0 goes
        // from PC to device, and one from side 1 goes from device to PC.
        const int source = m_locations[side & 1];
        const int target = m_locations[1 - (side & 1)];
        if (source == TRANSFER_PC && target == TRANSFER_DEVICE)
            call = CALL_PC_TO_DEVICE;
        else if (source == TRANSFER_DEVICE && target == TRANSFER_PC)
            call = CALL_DEVICE_TO_PC;
        else if (source == TRANSFER_DVD && target == TRANSFER_PC)
            call = CALL_DVD_TO_PC;
        else if (source == TRANSFER_DVD && target == TRANSFER_DEVICE)
            call = CALL_DVD_TO_DEVICE;
        else
            return; // the page never offers another pair
    }
    m_busy = true;
    m_callbacks[item.handle] = call;
    // Handles stay here after success or failure, so nothing is sent again within a run. An object
    // that is both an extra and selected goes once, as the extra.
    m_sent.push_back(item.handle);
    // Subscribed before the call is made, since the back end may report from its own thread before
    // the call returns.
    ZEVR_SubscribeEvent(Owner(item.handle), ZEV_EVENT_TRANSFER_OBJECT_STATUS, m_statusFunctor, false);
    m_progressView->ResetProgress(0);
    auto* completion = new COMPLETION(m_shared, item.handle, call);
    ZEVSTATUS status;
    switch (call)
    {
    case CALL_MOVE:
        status = Port().MoveObject(item.handle, u"Move", item.placementTarget, item.placementPath,
                                   item.rootType, completion);
        break;
    case CALL_PC_TO_DEVICE:
        status = Port().RestoreObject(item.handle, u"Move", item.placementTarget, item.rootType, completion);
        break;
    case CALL_DEVICE_TO_PC:
        status = Port().SaveObject(item.handle, u"Move", completion);
        break;
    case CALL_DVD_TO_PC:
        status = Port().SaveObjectDVD(item.handle, u"Copy", completion);
        break;
    default:
        status = Port().InstallObjectDVD(item.handle, u"Copy", completion);
        break;
    }
    // A call refused at once sends no completion: the object ends here.
    if (status.Failed())
        Completed(item.handle, call, status);
}

void TransferProgressControl::ProcessEvents()
{
    std::deque<NOTICE> notices;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        // Swapping keeps the lock short and frees it before the handling below, where Completed
        // takes the same non-recursive lock. Notices queued meanwhile wait for the next call.
        notices.swap(m_shared->notices);
    }
    for (const NOTICE& notice : notices)
    {
        // Only the object with the back end now counts.
        if (m_callbacks.count(notice.handle) == 0)
            continue;
        if (notice.completion)
        {
            Completed(notice.handle, notice.call, notice.status);
            continue;
        }
        // A step without a file name keeps showing the last name that was known.
        if (!notice.file.empty())
            m_currentFile = notice.file;
        m_progressView->SetProgress(0, notice.total, notice.done, 0, m_currentFile.c_str(), 0, 0);
    }
    CMyProgressDlgControl::ProcessEvents();
}

void TransferProgressControl::EndSubscription(uint32_t handle)
{
    // Erasing first makes a second call for the same handle harmless, and leaves the destructor
    // only the subscriptions that are still open.
    if (m_callbacks.erase(handle) != 0)
        ZEVR_UnsubscribeEvent(Owner(handle), ZEV_EVENT_TRANSFER_OBJECT_STATUS, m_statusFunctor, false);
}

void TransferProgressControl::Completed(uint32_t handle, int, const ZEVSTATUS& status)
{
    EndSubscription(handle);
    // Cleared before Next is reached, because its loop will not start an object while this is set.
    m_busy = false;
    bool recorded = false;
    ZEVSTATUS failure;
    std::u16string failedName;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        auto found = m_shared->failures.find(handle);
        if (found != m_shared->failures.end())
        {
            recorded = !found->second.Succeeded();
            failure = found->second;
            failedName = m_shared->failedName;
            // The record is taken out under the lock, which is released before Stop, ShowFailure
            // or Next run.
            m_shared->failures.erase(found);
        }
    }
    if (recorded)
    {
        // After a cancel the run has already been stopped, so only the failure text is still to be
        // shown.
        if (m_running)
            Stop();
        ShowFailure(failure, failedName);
    }
    else
    {
        // Only the first such failure is kept, and the run goes on. If the second of three objects
        // fails this way, the third is still sent and Finish then shows the second's status; a
        // recorded failure would have stopped the run before the third.
        if (status.Failed() && !m_silentFailure)
        {
            m_silentFailure = true;
            m_silentStatus = status;
        }
        if (m_running)
        {
            Next();
        }
        else
        {
            // Cancelled while this object was with the back end.
            m_progressView->EnableItem(GetUIItemID(ITEM_OK), true);
            m_progressView->EnableItem(GetUIItemID(ITEM_CANCEL), false);
        }
    }
    // Sent after failures as well as successes, and after Next has had its chance to start another
    // object.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_FREE_SPACE_CHANGED, 0, nullptr);
}

void TransferProgressControl::ShowFailure(const ZEVSTATUS& status, const std::u16string& name)
{
    // The name goes on a line of its own under the status text. The run's flag and events are not
    // handled here: the caller has stopped or finished the run by now.
    std::u16string text = Port().GetStatusText(status);
    if (!name.empty())
        text += u"\n" + name;
    m_progressView->SetProgressText(0, text.c_str());
    m_progressView->ShowItem(GetUIItemID(ITEM_PICTURE), false);
    m_progressView->EnableItem(GetUIItemID(ITEM_OK), true);
    m_progressView->EnableItem(GetUIItemID(ITEM_CANCEL), false);
    m_finished = true;
}

void TransferProgressControl::Finish()
{
    // Cleared first, which also ends any outer Next loop that led here.
    m_running = false;
    if (m_silentFailure)
    {
        // An object failed without saying why: the run did not end well.
        ShowFailure(m_silentStatus, std::u16string());
    }
    else
    {
        m_progressView->SetProgressText(0,
                                        Port().TranslateText(u"Transfering finished successfully").c_str());
        // Nothing moves any more: the animation goes.
        m_progressView->ShowItem(GetUIItemID(ITEM_PICTURE), false);
        m_progressView->EnableItem(GetUIItemID(ITEM_OK), true);
        m_progressView->EnableItem(GetUIItemID(ITEM_CANCEL), false);
        m_finished = true;
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_ENDED, 0, nullptr);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 112, nullptr);
}

void TransferProgressControl::Stop()
{
    if (!ASSERT_AS(m_dataToCopy != nullptr, "m_dataToCopy"))
        return;
    m_running = false;
    // Empties the caller's own vector, so the objects not yet sent are dropped from the selection.
    // The buttons are left to the callers, which know whether an object is still under way.
    m_dataToCopy->clear();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_ENDED, 0, nullptr);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 112, nullptr);
}
