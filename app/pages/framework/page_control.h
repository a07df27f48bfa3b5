// CPageControl, the base of every page, wizard-page and popup controller.
//
// It subscribes to the page events on a hub set of its own, copies each
// event's payload and queues it on whatever thread delivers it, and, when the
// view's drain timer calls ProcessEvents on the UI thread, hands each queued
// event to one named handler. Once its view started its drain timer (or
// drained it), an event that finds no wake-up on its way posts the drain
// timer's message to the view's window, so the event need not wait for the
// next tick; the events queued before that start wake it as it starts. The base handlers do nothing
// except free the payload copies they receive; a controller that overrides
// such a handler takes the payload over (frees it, or passes it on with its
// ownership).
// It also keeps the two-way map between the controller's logical items and the
// view's dialog item ids, and opens URLs by key.
//
// Lifetime: the destructor ends the subscriptions first (the hub then calls
// nothing more and deletes the functor it owns), then frees what is still
// queued, undispatched. No Qt type appears here.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/event_records.h"
#include "backend/install_records.h"
#include "backend/zev_event_hub.h"
#include "baselib/buffers/string_tmpl.h"
#include "baselib/events/zev_events.h"
#include "baselib/status/zevstatus.h"
#include "pages/framework/iview.h"

// One queued event: its id and its two words (numbers as delivered, or the
// address of the payload copy OnEvent made).
struct PAGE_EVENT
{
    ZEVEventType type = 0;
    intptr_t param1 = 0;
    uintptr_t param2 = 0;
    // A device event that came while the program itself reconnected the device.
    bool reconnect = false;
};

// What the page framework needs of the document-level controller: the links
// that the handlers of ZEV_EVENT_OPEN_URL take, one an event, oldest first.
class IPageHost
{
public:
    virtual ~IPageHost() = default;
    // Queues a link (an empty one is none); the event that follows takes it.
    virtual void SetUrlToOpen(const std::u16string& url) = 0;
    // A copy of the newest link not yet taken (empty when none).
    virtual std::u16string GetUrlToOpen() const = 0;
    // The oldest link not yet taken, removed; false when none is pending.
    virtual bool TakeUrlToOpen(std::u16string& url) = 0;
};

// The parameter lists of the handler shapes of page_handlers.def.
#define PAGE_PARAMS_NONE ()
#define PAGE_PARAMS_P1 (intptr_t p1)
#define PAGE_PARAMS_P1P2 (intptr_t p1, uintptr_t p2)
#define PAGE_PARAMS_P1_BOOL (intptr_t p1, bool flag)
#define PAGE_PARAMS_BOOL (bool flag)
#define PAGE_PARAMS_STATUS (const ZEVSTATUS& status)
#define PAGE_PARAMS_URL (const WSTRING& url)
#define PAGE_PARAMS_DVD (uint32_t direction, uint32_t count)
#define PAGE_PARAMS_P1_PROGRESS (intptr_t p1, DATA_PROGRESS * progress)
#define PAGE_PARAMS_PROGRESS (DATA_PROGRESS * progress)
#define PAGE_PARAMS_INSTALL_ERROR (INSTALL_ERROR_DATA * data)
#define PAGE_PARAMS_COPY_PROGRESS (COPY_PROGRESS_DATA * data)
#define PAGE_PARAMS_CONTACTS_RESULT (CONTACTS_RESULT_DATA * data)
#define PAGE_PARAMS_STATUS_COPY (ZEVSTATUS * status)
#define PAGE_PARAMS_WSTRING_COPY (WSTRING * text)
#define PAGE_PARAMS_WSTRING_PAIR (WSTRING * first, WSTRING * second)
#define PAGE_PARAMS_P1_TEXT (intptr_t p1, std::u16string * text)
#define PAGE_PARAMS_TEXT_PAIR (std::u16string * first, std::u16string * second)
#define PAGE_PARAMS_WIDE_TEXT (char16_t* text)

class CPageControl : public IControls
{
public:
    // Subscribes to every page event; view may be null.
    explicit CPageControl(IView* view);
    ~CPageControl() override;

    // IControls.
    void OpenUrl(int itemId, std::u16string urlKey, bool endView, bool openExternal) override;
    void RegisterItemIDs() override {}
    void OnViewCreated() override {}
    // Dispatches every queued event, those queued meanwhile included; UI thread.
    void ProcessEvents() override;
    // Learns the view's window: the events queued so far, and each later one,
    // wake the drain from the loop instead of waiting for its first tick; UI thread.
    void OnDrainStarted() override;

    // The hub callback: copies the payload and queues the event; any thread.
    // Always succeeds.
    virtual ZEVSTATUS OnEvent(ZEVEventType type, intptr_t p1, uintptr_t p2);

    // The event handlers, in their declaration order (page_handlers.def).
#define PAGE_HANDLER(name, shape, base) virtual void name PAGE_PARAMS_##shape;
#include "pages/framework/page_handlers.def"
#undef PAGE_HANDLER

    // Item ids: the dialog item id of a logical index, the index of an id; -1
    // (with a report unless mNoItemAssert) when none was registered.
    int GetUIItemID(int index) const;
    int GetCtrlItemID(int itemId) const;
    // Registers the pair both ways; a later pair replaces an earlier one.
    void AddItemIDPair(int itemId, int index);

    // The document-level controller's URL store; a built-in one until the
    // document sets its own (null restores the built-in one).
    static IPageHost* GetMainAppControl();
    static void SetMainAppControl(IPageHost* host);

    // The ids the constructor subscribes to, in ascending order.
    static const ZEVEventType* GetSubscribedIds(size_t& count);
    // Frees the payload copy OnEvent made for event (nothing for plain words).
    static void FreePayload(const PAGE_EVENT& event);
    // Whether the program is reconnecting the device itself now (the backup
    // side's answer after a restore); asked as the device events come, any
    // thread. Null: never.
    static void SetReconnectProbe(bool (*probe)());
    // How a queued event wakes its view's drain: posts the drain timer's
    // message to the window (a view's GetDrainWindow); any thread. Set once by
    // the program; null: the views' timers alone drain.
    static void SetDrainWake(void (*wake)(uintptr_t window));

protected:
    // In a handler of a device connect, disconnect or incompatible device:
    // whether the event came while the program reconnected the device. The
    // queue is drained later than the events come, when the reconnect may
    // have ended already.
    bool IsReconnectEvent() const
    {
        return mReconnectEvent;
    }
    void DispatchEvent(const PAGE_EVENT& event);
    IView* GetView() const
    {
        return mView;
    }

    // Set by a subclass whose item-id misses are expected.
    bool mNoItemAssert = false;

private:
    class HUB_FUNCTOR;

    // Posts one wake-up for the queued events unless one is on its way; any thread.
    void WakeDrain();

    ZEV_EVENT_FUNCTOR* mEventFunctor = nullptr; // owned by mEventHub once subscribed
    std::mutex mEventLock;
    std::deque<PAGE_EVENT> mEventQueue;
    // A reconnect's disconnect was queued: its connect is the reconnect's too
    // (under mEventLock).
    bool mReconnectPending = false;
    bool mReconnectEvent = false; // of the event being dispatched
    ZEV_EVENT_HUB mEventHub;
    uint32_t mLastDvdCount = 0;
    std::map<int, int> mCtrlItemIDMap;
    std::map<int, int> mUIItemIDMap;
    std::shared_ptr<bool> mAlive; // false once destruction has begun
    // The view's window, known from its drain's start on (0: none, or a view that only polls).
    std::atomic<uintptr_t> mDrainWindow{0};
    // A wake-up is on its way and no drain has begun since.
    std::atomic<bool> mWakePosted{false};
    IView* mView = nullptr;
};
