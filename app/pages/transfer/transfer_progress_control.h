// TransferProgressControl: the controller of the transfer progress popup. It
// hands the transfer page's chosen objects to the back end one at a time, with
// the call that fits the source and target locations, follows each object's
// progress, clears what a failed object left on its target and reports the
// end of the run.
//
// Threads: the back end's status events and completions arrive on its thread.
// There they are only recorded, and a completion clears a failed object's
// leftovers or ends a successful move at once (so that happens even when the
// popup is gone by then); everything else, the view and the next object
// included, runs on the UI thread when the popup drains its queue. The
// callbacks share their state with the controller, never its address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/callbacks/zev_functor.h"
#include "pages/framework/progress_dialog.h"
#include "pages/transfer/transfer_item.h"

// What the run asks of the back end and the texts; tests script it.
class TRANSFER_PROGRESS_PORT
{
public:
    virtual ~TRANSFER_PROGRESS_PORT() = default;
    virtual std::u16string TranslateText(const std::u16string& key);
    virtual std::u16string GetStatusText(const ZEVSTATUS& status);
    // The asynchronous calls take the completion over.
    virtual ZEVSTATUS MoveObject(uint32_t handle, const char16_t* word, const std::u16string& target,
                                 const std::u16string& path, IMOUNT_INFO::ROOT_TYPE rootType,
                                 ZEV_COMPLETION_FUNCTOR* completion);
    virtual ZEVSTATUS RestoreObject(uint32_t handle, const char16_t* word, const std::u16string& target,
                                    IMOUNT_INFO::ROOT_TYPE rootType, ZEV_COMPLETION_FUNCTOR* completion);
    virtual ZEVSTATUS SaveObject(uint32_t handle, const char16_t* word, ZEV_COMPLETION_FUNCTOR* completion);
    virtual ZEVSTATUS SaveObjectDVD(uint32_t handle, const char16_t* word,
                                    ZEV_COMPLETION_FUNCTOR* completion);
    virtual ZEVSTATUS InstallObjectDVD(uint32_t handle, const char16_t* word,
                                       ZEV_COMPLETION_FUNCTOR* completion);
    // Back-end thread (from a completion).
    virtual ZEVSTATUS ClearDeviceObject(uint32_t handle);
    virtual ZEVSTATUS ClearStoreObject(uint32_t handle);
    virtual ZEVSTATUS CloseObject(uint32_t handle);

    static TRANSFER_PROGRESS_PORT& Default();
};

class TransferProgressControl : public CMyProgressDlgControl
{
public:
    // The kinds of call, each with its completion.
    enum CALL
    {
        CALL_MOVE = 0,
        CALL_PC_TO_DEVICE = 1,
        CALL_DEVICE_TO_PC = 2,
        CALL_DVD_TO_PC = 3,
        CALL_DVD_TO_DEVICE = 4,
    };
    enum ITEM
    {
        ITEM_CANCEL = 0,
        ITEM_OK = 1,
        ITEM_PICTURE = 2,
    };

    // port null: the default port.
    explicit TransferProgressControl(IView* view, TRANSFER_PROGRESS_PORT* port = nullptr);
    ~TransferProgressControl() override;

    // The transfer page's run; before the popup runs. Not owned.
    void SetData(TRANSFER_SELECTION* selection, std::vector<TRANSFER_ITEM>* extraItems, const int* locations);

    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    // Applies what the back end reported, then drains the page events.
    void ProcessEvents() override;

    // Stops the run: the selection is emptied, the end and the rescan fired.
    void Stop();
    bool IsRunning() const { return m_running; }
    bool IsFinished() const { return m_finished; }
    // The handles sent so far, in order (tests).
    const std::vector<uint32_t>& GetSent() const { return m_sent; }

    struct SHARED;

private:
    class STATUS_FUNCTOR;
    class COMPLETION;

    TRANSFER_PROGRESS_PORT& Port() { return *m_port; }
    void Next();
    void TransferOne(int side, const TRANSFER_ITEM& item, bool extra);
    void Completed(uint32_t handle, int call, const ZEVSTATUS& status);
    void Finish();
    void ShowFailure(const ZEVSTATUS& status, const std::u16string& name);
    void EndSubscription(uint32_t handle);

    TRANSFER_PROGRESS_PORT* m_port = nullptr;
    std::shared_ptr<SHARED> m_shared;
    ZEV_EVENT_FUNCTOR* m_statusFunctor = nullptr; // owned
    std::map<uint32_t, int> m_callbacks;          // handle -> call, while it is with the back end
    TRANSFER_SELECTION* m_dataToCopy = nullptr;
    std::vector<TRANSFER_ITEM>* m_extraItems = nullptr;
    const int* m_locations = nullptr;
    bool m_busy = false; // one object with the back end
    bool m_running = false;
    bool m_finished = false;
    std::u16string m_currentFile;
    // The first object that failed without a status of its own.
    bool m_silentFailure = false;
    ZEVSTATUS m_silentStatus;
    std::vector<uint32_t> m_sent;
};
