/*
 * Moves events from the threads that deliver them to virtual handlers on the UI thread. OnEvent
 * replaces borrowed pointers with heap copies and queues a PAGE_EVENT under mEventLock;
 * ProcessEvents pops one at a time, and DispatchEvent passes it, usually with ownership of its
 * copies, to a handler whose base body frees them. The switches in OnEvent, FreePayload and
 * DispatchEvent must agree on which word of which event is a copy, and of what type. mDrainWindow
 * and mWakePosted let a burst of events share one wake-up. The probe, wake function and page host
 * are process-wide.
 */
#include "pages/framework/page_control.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/wide_text.h"
#include "pages/framework/urls_to_open.h"

namespace
{
// The store used until the document-level controller attaches its own.
class BUILT_IN_PAGE_HOST final : public IPageHost
{
public:
    void SetUrlToOpen(const std::u16string& url) override { mUrls.Store(url); }
    std::u16string GetUrlToOpen() const override { return mUrls.Newest(); }
    bool TakeUrlToOpen(std::u16string& url) override { return mUrls.Take(url); }

private:
    CUrlsToOpen mUrls;
};

BUILT_IN_PAGE_HOST& BuiltInHost()
{
    // Built on the first call, which the language makes safe against two threads arriving at once,
    // and independent of the order in which other globals are initialised.
    static BUILT_IN_PAGE_HOST host;
    return host;
}

std::atomic<bool (*)()>& ReconnectProbe()
{
    // Atomic because OnEvent reads it on whatever thread delivers a device event, while
    // SetReconnectProbe may be storing a new function.
    static std::atomic<bool (*)()> probe{nullptr};
    return probe;
}

std::atomic<void (*)(uintptr_t)>& DrainWake()
{
    static std::atomic<void (*)(uintptr_t)> wake{nullptr};
    return wake;
}

std::atomic<IPageHost*>& HostSlot()
{
    // Holds a borrowed pointer: nothing here deletes the host, so whoever attaches one must detach
    // it before destroying it.
    static std::atomic<IPageHost*> slot{nullptr};
    return slot;
}

const std::vector<ZEVEventType>& SubscribedIds()
{
    // Filled once, on first use, and not changed afterwards, so the constructors can walk it
    // without a lock. The list keeps the table's own order; the ascending order that
    // GetSubscribedIds promises therefore rests on the table being sorted.
    static const std::vector<ZEVEventType> ids = []
    {
        std::vector<ZEVEventType> list;
        size_t count = 0;
        const ZEV_EVENT_INFO* table = GetEventTable(count);
        for (size_t i = 0; i < count; ++i)
        {
            if (table[i].pagesSubscribe)
                list.push_back(table[i].id);
        }
        return list;
    }();
    return ids;
}

// Copies of what a payload word points at; a null word stays null. A copy
// that cannot be made is queued as null rather than failing the delivery.
template <class T> uintptr_t CopyRecord(uintptr_t word)
{
    if (word == 0)
        return 0;
    try
    {
        // T must be the same type that FreePayload and the handler use for this word, since the
        // word itself carries no type and nothing checks the cast.
        return reinterpret_cast<uintptr_t>(new T(*reinterpret_cast<const T*>(word)));
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}

// Reads zero-terminated text, up to its first zero, and returns the address of a heap
// std::u16string, not of raw characters. Handlers therefore receive a std::u16string* and release
// it with delete.
uintptr_t CopyWideTextToString(uintptr_t word)
{
    if (word == 0)
        return 0;
    try
    {
        return reinterpret_cast<uintptr_t>(new std::u16string(reinterpret_cast<const char16_t*>(word)));
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}

// The one payload kept as a raw character block. FreePayload and OnWriteProtectedDrive release it
// with std::free, so it must not be mixed up with the copies that were made with new.
uintptr_t DupWideWord(uintptr_t word)
{
    return reinterpret_cast<uintptr_t>(DupWideString(reinterpret_cast<const char16_t*>(word)));
}

// Two overloads, because the first word of an event is signed and the second unsigned; callers can
// pass either without a cast. A zero word gives a null pointer.
template <class T> T* As(uintptr_t word)
{
    return reinterpret_cast<T*>(word);
}
template <class T> T* As(intptr_t word)
{
    return reinterpret_cast<T*>(word);
}

// Only absolute web addresses with a host go to an opener.
bool IsWebUrl(const std::u16string& url)
{
    // Compares without regard to ASCII case by lowering the address's characters only, so the
    // prefix passed in has to be lower case already. An address shorter than the prefix fails at
    // the size check before it is indexed.
    auto startsWith = [&](const char* prefix)
    {
        size_t i = 0;
        for (; prefix[i] != 0; ++i)
        {
            if (i >= url.size())
                return false;
            char16_t c = url[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != char16_t(prefix[i]))
                return false;
        }
        return true;
    };
    size_t hostStart = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
    if (hostStart == 0 || hostStart >= url.size() || url[hostStart] == u'/')
        return false;
    // Spaces, control characters and DEL are refused anywhere in the address, not just in the
    // host. Characters above 0x7F pass.
    for (char16_t c : url)
    {
        if (c <= u' ' || c == 0x7F)
            return false;
    }
    return true;
}
} // namespace

// Calls the base's OnEvent directly: a delivery on another thread that races
// the destructor of a derived controller must not go through its vtable.
class CPageControl::HUB_FUNCTOR final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit HUB_FUNCTOR(CPageControl* owner) : mOwner(owner) {}
    ZEVSTATUS Invoke(ZEVEventType type, intptr_t p1, uintptr_t p2) override
    {
        // The qualified name switches off virtual dispatch, so an override of OnEvent in a derived
        // controller is not reached through the hub.
        return mOwner->CPageControl::OnEvent(type, p1, p2);
    }
    // Identity of the owner's address decides, so the pointer given has to be the CPageControl
    // address itself.
    bool IsBoundTo(const void* object) const override { return object == mOwner; }
    // Every page subscribes through this functor: the hub calls the
    // controller straight, one indirect call a delivery.
    DIRECT_CALL GetDirectCall() override { return {&Call, mOwner}; }

private:
    // A static function, so that it fits a plain function pointer; the hub hands back the mOwner
    // given in GetDirectCall as the first argument. The status of OnEvent is dropped on this
    // route, which loses nothing because it is the same value each time.
    static void Call(void* owner, ZEVEventType type, intptr_t p1, uintptr_t p2)
    {
        static_cast<CPageControl*>(owner)->CPageControl::OnEvent(type, p1, p2);
    }

    // Borrowed. The destructor of the owner unsubscribes before its members go, so the pointer
    // outlives no delivery.
    CPageControl* mOwner;
};

CPageControl::CPageControl(IView* view) : IControls(view), mAlive(std::make_shared<bool>(true)), mView(view)
{
    // One functor serves all the ids. Subscribing is left to the constructor body because the
    // members, among them the lock, the queue and mView, are initialised by then: an event may be
    // delivered between two Subscribe calls, while the derived controller is not yet built, and
    // OnEvent needs only those base members.
    mEventFunctor = new HUB_FUNCTOR(this);
    for (ZEVEventType id : SubscribedIds())
        mEventHub.Subscribe(nullptr, id, mEventFunctor, id == ZEV_EVENT_DEVICE_DISCONNECTED);
}

CPageControl::~CPageControl()
{
    // From here on the hub calls nothing of this controller; it deletes the
    // functor it took over.
    mEventHub.UnsubscribeAll(0);
    mEventFunctor = nullptr;
    *mAlive = false;
    // The queue is emptied into a local under the lock and freed outside it. The remaining events
    // are not dispatched, because the derived part with its overrides has already been destroyed;
    // their copies would leak if they were not freed here.
    std::deque<PAGE_EVENT> rest;
    {
        std::lock_guard<std::mutex> hold(mEventLock);
        rest.swap(mEventQueue);
    }
    for (const PAGE_EVENT& event : rest)
        FreePayload(event);
}

// The pointer refers to the shared static list, so the caller must not free it; it stays valid
// while the controller that asked comes and goes.
const ZEVEventType* CPageControl::GetSubscribedIds(size_t& count)
{
    count = SubscribedIds().size();
    return SubscribedIds().data();
}

IPageHost* CPageControl::GetMainAppControl()
{
    // Loaded once into a local, so the null test and the returned pointer agree even if another
    // thread swaps the host in between. The result is never null.
    IPageHost* host = HostSlot().load();
    return host != nullptr ? host : &BuiltInHost();
}

void CPageControl::SetMainAppControl(IPageHost* host)
{
    // Links still waiting in the previous store are not carried over to the new one.
    HostSlot().store(host);
}

// Runs on the sender's thread, so it must not touch the view or call handlers. Pointers in the
// words are copied now because the dispatch happens later, when the sender's data may be gone.
// Events that reach the default case travel as bare numbers; a new event that carries a pointer
// needs a case here, one in FreePayload and one in DispatchEvent.
ZEVSTATUS CPageControl::OnEvent(ZEVEventType type, intptr_t p1, uintptr_t p2)
{
    PAGE_EVENT event{type, p1, p2};
    const uintptr_t first = uintptr_t(p1);
    switch (type)
    {
    case ZEV_EVENT_DVD_CHANGED:
        // The collection stays the sender's: only its size travels.
        event.param1 = p1 != 0 ? intptr_t(As<const DVD_CONTENT>(p1)->size()) : 0;
        // What is queued here is a number, which is why FreePayload has no case for this event. A
        // null collection counts as 0.
        break;
    case ZEV_EVENT_WRITE_PROTECTED_DRIVE:
        event.param1 = intptr_t(DupWideWord(first));
        break;
    case ZEV_EVENT_COPY_PROGRESS:
        event.param1 = intptr_t(CopyRecord<COPY_PROGRESS_DATA>(first));
        break;
    case ZEV_EVENT_COPY_MESSAGE:
        event.param1 = intptr_t(CopyRecord<WSTRING>(first));
        break;
    // The first word stays a plain number here; only the second is text.
    case ZEV_EVENT_STATUS_MESSAGE:
    case ZEV_EVENT_STATUS_MESSAGE_UI:
        event.param2 = CopyWideTextToString(p2);
        break;
    case ZEV_EVENT_SERVER_MAINTENANCE:
        event.param1 = intptr_t(CopyWideTextToString(first));
        event.param2 = CopyWideTextToString(p2);
        break;
    // In this group the record is in the second word and the first is a number passed on as it is.
    // The two events after it carry the same record type in the first word instead.
    case ZEV_EVENT_DOWNLOAD_PROGRESS:
    case ZEV_EVENT_INSTALL_PROGRESS:
    case ZEV_EVENT_DELETE_PROGRESS:
    case ZEV_EVENT_ROOTSW_PROGRESS:
        event.param2 = CopyRecord<DATA_PROGRESS>(p2);
        break;
    case ZEV_EVENT_90019B:
    case ZEV_EVENT_IMPORT_PROGRESS:
        event.param1 = intptr_t(CopyRecord<DATA_PROGRESS>(first));
        break;
    case ZEV_EVENT_INSTALL_ERROR:
        event.param1 = intptr_t(CopyRecord<INSTALL_ERROR_DATA>(first));
        break;
    // These three deliver the address of a status, so it is copied to the heap. Events that
    // deliver the status value itself in the first word need no copy and are rebuilt by
    // DispatchEvent's status helper.
    case ZEV_EVENT_ROOTSW_ERROR:
    case ZEV_EVENT_BACKUP_FAILED:
    case ZEV_EVENT_RESTORE_FAILED:
        event.param1 = intptr_t(CopyRecord<ZEVSTATUS>(first));
        break;
    case ZEV_EVENT_CONTACTS_FINISHED:
        event.param1 = intptr_t(CopyRecord<CONTACTS_RESULT_DATA>(first));
        break;
    case ZEV_EVENT_VINDOP_REQUEST:
        event.param1 = intptr_t(CopyRecord<WSTRING>(first));
        event.param2 = CopyRecord<WSTRING>(p2);
        break;
    case ZEV_EVENT_OPEN_URL_INTERNAL:
        event.param2 = CopyWideTextToString(p2);
        break;
    default:
        break;
    }
    const bool deviceEvent = type == ZEV_EVENT_DEVICE_CONNECTED || type == ZEV_EVENT_DEVICE_DISCONNECTED ||
                             type == ZEV_EVENT_INCOMPATIBLE_DEVICE;
    if (deviceEvent)
    {
        // Loaded into a local so that a probe cleared by another thread between the test and the
        // call cannot turn into a call through null. It runs before mEventLock is taken, so the
        // probe may take locks of its own without ordering them against the queue's.
        bool (*probe)() = ReconnectProbe().load();
        event.reconnect = probe != nullptr && probe();
    }
    try
    {
        std::lock_guard<std::mutex> hold(mEventLock);
        if (deviceEvent)
        {
            // The prober may clear its flag at the connect before this
            // controller hears of it: the disconnect before it tells.
            if (type == ZEV_EVENT_DEVICE_DISCONNECTED)
                mReconnectPending = event.reconnect;
            else
            {
                // Example: a disconnect arrives while the probe says true, so mReconnectPending
                // becomes true. The connect arrives when the probe already says false; false or
                // true gives true, and it is marked as a reconnect. The pending flag is then
                // cleared, so a further connect with the probe at false is an ordinary one. A
                // disconnect assigns the flag instead of adding to it, so an ordinary disconnect
                // wipes an older mark.
                event.reconnect = event.reconnect || mReconnectPending;
                mReconnectPending = false;
            }
        }
        // Queued under the same lock that guards mReconnectPending, so the order of the marks
        // matches the order of the events in the queue.
        mEventQueue.push_back(event);
    }
    catch (const std::bad_alloc&)
    {
        // The event did not get into the queue, so the copies still belong to this call. The event
        // is dropped and the sender sees the usual result.
        FreePayload(event);
        return ZEVSTATUS(0);
    }
    // Called after the lock is released and with the event already queued, so the drain it wakes
    // finds the event and does not wait on this thread.
    WakeDrain();
    return ZEVSTATUS(0);
}

// Releases each copy with the counterpart of how OnEvent made it. Null words, from a null input or
// a failed copy, are harmless to both delete and std::free. The event's words are not reset, so it
// must be called once at most, and not for an event whose handler has taken the payload.
void CPageControl::FreePayload(const PAGE_EVENT& event)
{
    const uintptr_t first = uintptr_t(event.param1);
    const uintptr_t second = event.param2;
    switch (event.type)
    {
    case ZEV_EVENT_WRITE_PROTECTED_DRIVE:
        std::free(As<char16_t>(first));
        break;
    case ZEV_EVENT_COPY_PROGRESS:
        delete As<COPY_PROGRESS_DATA>(first);
        break;
    case ZEV_EVENT_COPY_MESSAGE:
        delete As<WSTRING>(first);
        break;
    case ZEV_EVENT_STATUS_MESSAGE:
    case ZEV_EVENT_STATUS_MESSAGE_UI:
        delete As<std::u16string>(second);
        break;
    case ZEV_EVENT_SERVER_MAINTENANCE:
        delete As<std::u16string>(first);
        delete As<std::u16string>(second);
        break;
    case ZEV_EVENT_DOWNLOAD_PROGRESS:
    case ZEV_EVENT_INSTALL_PROGRESS:
    case ZEV_EVENT_DELETE_PROGRESS:
    case ZEV_EVENT_ROOTSW_PROGRESS:
        delete As<DATA_PROGRESS>(second);
        break;
    case ZEV_EVENT_90019B:
    case ZEV_EVENT_IMPORT_PROGRESS:
        delete As<DATA_PROGRESS>(first);
        break;
    case ZEV_EVENT_INSTALL_ERROR:
        delete As<INSTALL_ERROR_DATA>(first);
        break;
    case ZEV_EVENT_ROOTSW_ERROR:
    case ZEV_EVENT_BACKUP_FAILED:
    case ZEV_EVENT_RESTORE_FAILED:
        delete As<ZEVSTATUS>(first);
        break;
    case ZEV_EVENT_CONTACTS_FINISHED:
        delete As<CONTACTS_RESULT_DATA>(first);
        break;
    case ZEV_EVENT_VINDOP_REQUEST:
        delete As<WSTRING>(first);
        delete As<WSTRING>(second);
        break;
    case ZEV_EVENT_OPEN_URL_INTERNAL:
        delete As<std::u16string>(second);
        break;
    default:
        break;
    }
}

void CPageControl::WakeDrain()
{
    const uintptr_t window = mDrainWindow.load();
    void (*wake)(uintptr_t) = DrainWake().load();
    // The exchange must be tested last: it sets the flag, and setting it with no window or no wake
    // function would suppress later wake-ups though none was posted. With three events in a row,
    // the first finds false, sets true and posts; the other two find true and post nothing until
    // ProcessEvents clears the flag.
    if (window != 0 && wake != nullptr && !mWakePosted.exchange(true))
        wake(window);
}

void CPageControl::OnDrainStarted()
{
    if (mView == nullptr)
        return;
    // Stored before the queue is inspected. An event whose WakeDrain still read 0 was queued
    // before this store, so the check below sees it. In the opposite order, an event arriving
    // between the two steps would be missed by both and wait for the timer. If both sides try to
    // wake, mWakePosted lets one through.
    mDrainWindow.store(mView->GetDrainWindow());
    bool queued = false;
    {
        std::lock_guard<std::mutex> hold(mEventLock);
        queued = !mEventQueue.empty();
    }
    // An event queued after the window was stored wakes the drain itself; one wake-up for both.
    if (queued)
        WakeDrain();
}

void CPageControl::SetDrainWake(void (*wake)(uintptr_t window))
{
    DrainWake().store(wake);
}

void CPageControl::ProcessEvents()
{
    // A handler may end the view and with it this controller; the token tells.
    std::shared_ptr<bool> alive = mAlive;
    // Before the first event is taken: one that comes during this drain wakes the next.
    mWakePosted.store(false);
    // Refreshed at each drain, so a view that drains without having called OnDrainStarted also
    // becomes known to WakeDrain.
    if (mView != nullptr)
        mDrainWindow.store(mView->GetDrainWindow());
    for (;;)
    {
        PAGE_EVENT event;
        {
            // The lock covers just the removal of one event. Dispatching under it would deadlock
            // as soon as a handler fired an event that came back to OnEvent on the same thread.
            std::lock_guard<std::mutex> hold(mEventLock);
            if (mEventQueue.empty())
                return;
            event = mEventQueue.front();
            mEventQueue.pop_front();
        }
        // The previous value is kept because a handler may run ProcessEvents again from within,
        // for example through a nested message loop. The inner drain sets the flag for its own
        // events and restores it, so the outer handler still reads the right answer from
        // IsReconnectEvent.
        const bool outer = std::exchange(mReconnectEvent, event.reconnect);
        DispatchEvent(event);
        // Tested before any member is touched again. The local shared_ptr keeps the bool alive
        // after the controller is gone, whereas mReconnectEvent and the queue would be freed
        // memory. Nothing is left to do for the waiting events, since the destructor has freed
        // them.
        if (!*alive)
            return;
        mReconnectEvent = outer;
    }
}

void CPageControl::SetReconnectProbe(bool (*probe)())
{
    ReconnectProbe().store(probe);
}

// The handlers are virtual, so an override in the derived controller gets the event. A pointer
// argument passes with its ownership and may be null, when the sender gave none or the copy
// failed. This function does not touch the payload after the call, because the handler may have
// freed it.
void CPageControl::DispatchEvent(const PAGE_EVENT& e)
{
    const intptr_t p1 = e.param1;
    const uintptr_t p2 = e.param2;
    // Keeps the low 32 bits of the word: where it has 64 bits, 0xFFFFFFFF80000005 becomes
    // 0x80000005, so sign extension on the way does not change the status.
    auto status = [&] { return ZEVSTATUS(uint32_t(p1)); };
    switch (e.type)
    {
    case ZEV_EVENT_DEVICE_CONNECTED:
        OnDeviceConnected(p1);
        break;
    case ZEV_EVENT_DEVICE_DISCONNECTED:
        OnDeviceDisconnected();
        break;
    case ZEV_EVENT_INCOMPATIBLE_DEVICE:
        OnIncompatibleDevice(p1);
        break;
    case ZEV_EVENT_DVD_CHANGED:
    {
        const uint32_t count = uint32_t(p1);
        // 1 means more than last time, 2 fewer, 0 the same. mLastDvdCount starts at 0, so sizes 3,
        // 3 and 1 in turn give the handler (1, 3), (0, 3) and (2, 1). The comparison is with the
        // last count dispatched to this controller, not the last one sent.
        const uint32_t direction = mLastDvdCount < count ? 1 : mLastDvdCount > count ? 2 : 0;
        mLastDvdCount = count;
        OnDvdChanged(direction, mLastDvdCount);
        break;
    }
    case ZEV_EVENT_INCONSISTENT_DATA:
        OnInconsistentData();
        break;
    case ZEV_EVENT_IRREGULAR_SHUTDOWN:
        OnIrregularShutdown();
        break;
    case ZEV_EVENT_WRITE_PROTECTED_DRIVE:
        OnWriteProtectedDrive(As<char16_t>(p1));
        break;
    case ZEV_EVENT_90000D:
        OnEvent90000D();
        break;
    case ZEV_EVENT_CONTENT_REVALIDATE:
        OnContentRevalidate();
        break;
    case ZEV_EVENT_USER_LOGGED_IN:
        OnUserLoggedIn(p1);
        break;
    case ZEV_EVENT_USER_LOGGED_OUT:
        OnUserLoggedOut();
        break;
    case ZEV_EVENT_DEVICE_INFO_READY:
        OnDeviceInfoReady(status());
        break;
    case ZEV_EVENT_DEVICE_READY:
        OnDeviceReady(p1 != 0);
        break;
    case ZEV_EVENT_DEVICE_CONTENT_CHANGED:
        OnDeviceContentChanged();
        break;
    case ZEV_EVENT_90001C:
        OnEvent90001C();
        break;
    case ZEV_EVENT_90001E:
        OnEvent90001E();
        break;
    case ZEV_EVENT_90001F:
        OnEvent90001F(p1);
        break;
    case ZEV_EVENT_COPY_PROGRESS:
        OnCopyProgress(As<COPY_PROGRESS_DATA>(p1));
        break;
    case ZEV_EVENT_COPY_MESSAGE:
        OnCopyMessage(As<WSTRING>(p1));
        break;
    // ZEV_EVENT_STATUS_MESSAGE_UI reaches the same handler further down, so an override cannot
    // tell which of the two events it was called for.
    case ZEV_EVENT_STATUS_MESSAGE:
        OnStatusMessage(p1, As<std::u16string>(p2));
        break;
    case ZEV_EVENT_EXPIRED_CONTENT:
        OnExpiredContent(p1);
        break;
    case ZEV_EVENT_SERVER_MAINTENANCE:
        OnServerMaintenance(As<std::u16string>(p1), As<std::u16string>(p2));
        break;
    case ZEV_EVENT_ERROR:
        OnError(p1);
        break;
    case ZEV_EVENT_900049:
        OnEvent900049(p1);
        break;
    case ZEV_EVENT_MISSING_STORAGE_CARD:
        OnMissingStorageCard();
        break;
    case ZEV_EVENT_REREG_DEVICE:
        OnReregDevice(p1);
        break;
    case ZEV_EVENT_SHOW_ERROR_REPORT:
        OnShowErrorReport();
        break;
    case ZEV_EVENT_900050:
        OnEvent900050();
        break;
    case ZEV_EVENT_900055:
        OnEvent900055(p1);
        break;
    case ZEV_EVENT_900056:
        OnEvent900056();
        break;
    case ZEV_EVENT_INSTALL_STEP_58:
        OnEvent900058(p1);
        break;
    case ZEV_EVENT_DOWNLOAD_PROGRESS:
        OnDownloadProgress(p1, As<DATA_PROGRESS>(p2));
        break;
    case ZEV_EVENT_DOWNLOAD_STARTED:
        OnDownloadStarted(p1);
        break;
    case ZEV_EVENT_DOWNLOAD_FINISHED:
        OnDownloadFinished(p1, p2);
        break;
    case ZEV_EVENT_INSTALL_QUEUE_CHANGED:
        OnEvent900062(p1);
        break;
    case ZEV_EVENT_INSTALL_PROGRESS:
        OnInstallProgress(p1, As<DATA_PROGRESS>(p2));
        break;
    case ZEV_EVENT_900064:
        OnEvent900064(p1);
        break;
    case ZEV_EVENT_INSTALL_FINISHED_STEP:
        OnInstallFinishedStep(p1, p2);
        break;
    case 0x900068:
        OnEvent900068();
        break;
    case ZEV_EVENT_PACKAGE_CHANGED:
        OnPackageChanged(p1);
        break;
    case 0x90006A:
        OnEvent90006A(p1);
        break;
    case ZEV_EVENT_SPACE_CALCULATED:
        OnSpaceCalculated(status());
        break;
    case ZEV_EVENT_INSTALL_DONE:
        OnInstallDone(status());
        break;
    case ZEV_EVENT_INSTALL_STATUS:
        OnInstallStatus(status());
        break;
    case ZEV_EVENT_PAUSED:
        OnPauseChanged(true);
        break;
    case ZEV_EVENT_RESUMED:
        OnPauseChanged(false);
        break;
    case 0x900070:
        OnEvent900070(p1);
        break;
    // One event feeds two handlers, the warning first, so a controller that overrides just
    // OnInstallStatus still receives the status.
    case ZEV_EVENT_TRANSFER_SPACE_WARNING:
        OnTransferSpaceWarning();
        OnInstallStatus(status());
        break;
    case ZEV_EVENT_ITEMS_READY:
        OnItemsReady();
        break;
    case ZEV_EVENT_ITEMS_CHANGED:
        OnEvent900081(p1);
        break;
    case ZEV_EVENT_REGIONS_CHANGED:
        OnEvent900082(p1);
        break;
    case ZEV_EVENT_DELETE_PROGRESS:
        OnDeleteProgress(p1, As<DATA_PROGRESS>(p2));
        break;
    case 0x900087:
        OnEvent900087();
        break;
    case ZEV_EVENT_CONTENT_LIST_CHANGING:
        OnContentListChanging();
        break;
    case ZEV_EVENT_CONTENT_LIST_CHANGED:
        OnContentListChanged();
        break;
    case 0x900090:
        OnEvent900090(p1);
        break;
    case ZEV_EVENT_SOFTWARE_UPDATED:
        OnSoftwareUpdated();
        break;
    case ZEV_EVENT_DEVICE_REGISTERED:
        OnDeviceRegistered();
        break;
    case 0x900093:
        OnEvent900093(p1, p2);
        break;
    case ZEV_EVENT_SUBSCRIPTIONS_EXTENDED:
        OnSubscriptionsExtended();
        break;
    case ZEV_EVENT_INSTALL_ERROR:
        OnInstallError(As<INSTALL_ERROR_DATA>(p1));
        break;
    case ZEV_EVENT_ROOTSW_UPDATE:
        OnRootSwUpdate(p1);
        break;
    case ZEV_EVENT_ROOTSW_PROGRESS:
        OnRootSwProgress(p1, As<DATA_PROGRESS>(p2));
        break;
    case ZEV_EVENT_ROOTSW_ERROR:
        OnRootSwError(As<ZEVSTATUS>(p1));
        break;
    case ZEV_EVENT_ROOTSW_DONE:
        OnRootSwDone();
        break;
    case 0x900100:
        OnEvent900100();
        break;
    case ZEV_EVENT_ROOTSW_POSTINSTALL:
        OnRootSwPostinstall();
        break;
    case ZEV_EVENT_DETACH_VOLUME:
        OnDetachVolume(p1);
        break;
    case ZEV_EVENT_VINDOP_REQUEST:
        OnVinDopRequest(As<WSTRING>(p1), As<WSTRING>(p2));
        break;
    case ZEV_EVENT_BACKUP_STARTED:
        OnBackupStarted();
        break;
    case ZEV_EVENT_BACKUP_FINISHED:
        OnBackupFinished(p1);
        break;
    case ZEV_EVENT_RESTORE_STARTED:
        OnRestoreStarted();
        break;
    case ZEV_EVENT_RESTORE_FINISHED:
        OnRestoreFinished(p1);
        break;
    case ZEV_EVENT_BACKUP_FAILED:
        OnBackupFailed(As<ZEVSTATUS>(p1));
        break;
    case ZEV_EVENT_RESTORE_FAILED:
        OnRestoreFailed(As<ZEVSTATUS>(p1));
        break;
    case ZEV_EVENT_BACKUP_CALLBACK:
        OnEvent900133();
        break;
    case ZEV_EVENT_BACKUP_PROGRESS:
        OnBackupProgress();
        break;
    case ZEV_EVENT_BACKUP_CONNECTION_LOST:
        OnBackupConnectionLost();
        break;
    case ZEV_EVENT_RESTORE_CONNECTION_LOST:
        OnRestoreConnectionLost();
        break;
    case ZEV_EVENT_SWITCH_VIEW:
        OnSwitchView(p1);
        break;
    case ZEV_EVENT_BACKUP_ERROR_INFO:
        OnEvent90013B(p1);
        break;
    case 0x900140:
        OnEvent900140(p1);
        break;
    case ZEV_EVENT_SELF_UPDATE_AVAILABLE:
        OnSelfUpdateAvailable(p1);
        break;
    case 0x90014A:
        OnEvent90014A();
        break;
    case ZEV_EVENT_FREE_SPACE_CHANGED:
        OnFreeSpaceChanged();
        break;
    case ZEV_EVENT_TRANSFER_REFRESH:
        OnTransferRefresh();
        break;
    case ZEV_EVENT_SETTING_CHANGED:
        OnSettingChanged(p1);
        break;
    case ZEV_EVENT_OPEN_URL:
        OnOpenUrl(p1, p2);
        break;
    case ZEV_EVENT_RIGHTS_UPDATED:
        OnRightsUpdated(p1);
        break;
    case ZEV_EVENT_LOGIN_DONE:
        OnLoginDone();
        break;
    case ZEV_EVENT_REFRESH:
        OnRefresh(p1);
        break;
    case ZEV_EVENT_BACKEND_STARTED:
        OnBackendStarted();
        break;
    case ZEV_EVENT_SERVICE_READY:
        OnServiceReady();
        break;
    case ZEV_EVENT_TRANSFER_STARTED:
        OnTransferStarted();
        break;
    case ZEV_EVENT_TRANSFER_ENDED:
        OnTransferEnded();
        break;
    case ZEV_EVENT_ASK_UPLOAD_LOGS:
        OnAskUploadLogs();
        break;
    case ZEV_EVENT_WORKING_DIR_CHANGED:
        OnWorkingDirChanged();
        break;
    case ZEV_EVENT_BACKUP_DIR_CHANGED:
        OnBackupDirChanged();
        break;
    case ZEV_EVENT_SELF_UPDATE_QUESTION:
        OnSelfUpdateQuestion(p1 != 0);
        break;
    case ZEV_EVENT_SHOW_HISTORY:
        OnShowHistory();
        break;
    case ZEV_EVENT_HISTORY_COMMAND:
        OnHistoryCommand();
        break;
    case ZEV_EVENT_SHOW_ABOUT:
        OnShowAbout();
        break;
    case ZEV_EVENT_SHOW_EULA:
        OnShowEula();
        break;
    case ZEV_EVENT_IMPORT_REQUEST:
        OnImportRequest();
        break;
    case ZEV_EVENT_OPEN_URL_INTERNAL:
        // The link travels with the event (the side bar took it for this one
        // event); every page hears it, so none may take it from a shared
        // store. An event without a link opens nothing.
        if (const std::u16string* link = As<std::u16string>(p2))
        {
            // Unlike the pointer payloads, this one stays owned here: the text is moved into a
            // local and the heap copy freed before the handler runs. The handler gets a reference
            // that is valid until it returns and must copy the text to keep it.
            const WSTRING url(link->c_str());
            delete link;
            OnOpenUrlInternal(url);
        }
        break;
    case ZEV_EVENT_SHOW_HOME_PAGE:
        OnShowHomePage();
        break;
    case ZEV_EVENT_SHOW_CATALOG_PAGE:
        OnShowCatalogPage();
        break;
    case ZEV_EVENT_SHOW_PROFILE_PAGE:
        OnShowProfilePage();
        break;
    case ZEV_EVENT_WORKING_DIR_NOT_WRITABLE:
        OnWorkingDirNotWritable();
        break;
    case ZEV_EVENT_LANGUAGE_CHANGED:
        OnLanguageChanged();
        break;
    case ZEV_EVENT_RESTART_REQUIRED:
        OnRestartRequired();
        break;
    case ZEV_EVENT_BACKUP_RECOMMENDED:
        OnBackupRecommended();
        break;
    case ZEV_EVENT_DIR_MOVE_TARGET_OK:
        OnDirMoveTargetOk(p1, p2);
        break;
    case ZEV_EVENT_DIR_MOVE_CHECK_FAILED:
        OnDirMoveCheckFailed(p1, p2);
        break;
    case ZEV_EVENT_SELECT_BACKUP_FOLDER:
        OnSelectBackupFolder();
        break;
    case 0x90018E:
        OnEvent90018E(p1);
        break;
    case 0x90018F:
        OnEvent90018F(p1);
        break;
    case 0x900190:
        OnEvent900190(p1);
        break;
    case 0x900191:
        OnEvent900191();
        break;
    case ZEV_EVENT_TRANSFER_REQUEST:
        OnTransferRequest(p1, p2);
        break;
    case ZEV_EVENT_TRANSFER_ITEMS_DONE:
        OnEvent900193();
        break;
    case 0x900194:
        OnEvent900194();
        break;
    case 0x900195:
        OnEvent900195();
        break;
    case ZEV_EVENT_CONTACTS_PROGRESS:
        OnContactsProgress(p1);
        break;
    case ZEV_EVENT_CONTACTS_DONE:
        OnContactsDone(status());
        break;
    case ZEV_EVENT_CONTACTS_FAILED:
        OnContactsFailed(p1);
        break;
    case ZEV_EVENT_CONTACTS_FINISHED:
        OnContactsFinished(As<CONTACTS_RESULT_DATA>(p1));
        break;
    case ZEV_EVENT_EULA_ANSWER:
        OnEulaAnswer();
        break;
    case ZEV_EVENT_90019B:
        OnEvent90019B(As<DATA_PROGRESS>(p1));
        break;
    case 0x90019C:
        OnEvent90019C();
        break;
    case 0x90019D:
        OnEvent90019D(p1);
        break;
    case ZEV_EVENT_IMPORT_DONE:
        OnImportDone(status());
        break;
    case ZEV_EVENT_IMPORT_PROGRESS:
        OnImportProgress(As<DATA_PROGRESS>(p1));
        break;
    case 0x9001A0:
        OnEvent9001A0(p1);
        break;
    case 0x9001A1:
        OnEvent9001A1(p1);
        break;
    case ZEV_EVENT_DIR_MOVE_DONE:
        OnDirMoveDone(status());
        break;
    case 0x9001A3:
        OnEvent9001A3(p1, p2 != 0);
        break;
    case ZEV_EVENT_EXIT_PROGRAM:
        OnExitProgram();
        break;
    case ZEV_EVENT_EXIT_REQUESTED:
        OnExitRequested();
        break;
    case ZEV_EVENT_SHOW_SWUPDATE_PAGE:
        OnShowSwUpdatePage();
        break;
    case ZEV_EVENT_SHOW_INSTALL_WIZARD:
        OnShowInstallWizard(p1);
        break;
    case ZEV_EVENT_SHOW_ADVANCED_INSTALL:
        OnShowAdvancedInstall();
        break;
    case ZEV_EVENT_START_INSTALL:
        OnStartInstall();
        break;
    case ZEV_EVENT_CLOSE_REQUESTED:
        OnCloseRequested();
        break;
    case ZEV_EVENT_POST_UPDATE_STEPS:
        OnPostUpdateSteps();
        break;
    // Also delivered as a package change with the same word, so controllers that follow only
    // OnPackageChanged react to it too.
    case ZEV_EVENT_ITEMS_BUSY:
        OnItemsBusy(p1);
        OnPackageChanged(p1);
        break;
    case ZEV_EVENT_WIZARD_CLOSED:
        OnWizardClosed();
        break;
    case ZEV_EVENT_REFRESH_DEVICE_CONTENTS:
        OnRefreshDeviceContents();
        break;
    case ZEV_EVENT_STATUS_MESSAGE_UI:
        OnStatusMessage(p1, As<std::u16string>(p2));
        break;
    case ZEV_EVENT_WEB_PROGRESS:
        OnWebProgress(p1, p2);
        break;
    case ZEV_EVENT_SKIN_CHANGED:
        OnSkinChanged();
        break;
    case ZEV_EVENT_RUN_ON_UI_THREAD:
        OnRunOnUIThread(p1, p2);
        break;
    default:
        // A subscribed id without a handler (or one queued by hand): reported
        // once, and whatever it carries is freed.
        ASSERT_AS(false, "0");
        // Matters for an event that has been given a copy in OnEvent and a release in FreePayload
        // but no case in this switch: its payload is released here instead of leaking. For plain
        // numbers the call does nothing.
        FreePayload(e);
        break;
    }
}

int CPageControl::GetUIItemID(int index) const
{
    // The maps are named after their key: mCtrlItemIDMap is searched by logical index and yields
    // the dialog id, mUIItemIDMap is searched by dialog id and yields the index.
    auto it = mCtrlItemIDMap.find(index);
    if (it == mCtrlItemIDMap.end())
    {
        if (!mNoItemAssert)
            ASSERT_AS(false, "it != mCtrlItemIDMap.end()");
        // Callers have to test for -1 before using the result as an id; a miss does not throw or
        // add an entry.
        return -1;
    }
    return it->second;
}

int CPageControl::GetCtrlItemID(int itemId) const
{
    auto it = mUIItemIDMap.find(itemId);
    if (it == mUIItemIDMap.end())
    {
        if (!mNoItemAssert)
            ASSERT_AS(false, "it != mUIItemIDMap.end()");
        return -1;
    }
    return it->second;
}

void CPageControl::AddItemIDPair(int itemId, int index)
{
    // Both directions are written together so the two lookups agree on the pair. After
    // AddItemIDPair(1001, 0), GetUIItemID(0) gives 1001 and GetCtrlItemID(1001) gives 0.
    mCtrlItemIDMap[index] = itemId;
    mUIItemIDMap[itemId] = index;
}

void CPageControl::OpenUrl(int itemId, std::u16string urlKey, bool endView, bool openExternal)
{
    if (mView == nullptr)
        return;
    // Starts empty, so a key for which the lookup writes nothing fails in IsWebUrl and opens
    // nothing.
    std::u16string url;
    ZEVR_GetUrl(urlKey, url);
    if (IsWebUrl(url))
    {
        // The link must be stored before the event is fired, because the event does not carry it:
        // its handler takes it from the host's store. One link is stored for one event, so the two
        // calls belong together.
        GetMainAppControl()->SetUrlToOpen(url);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_OPEN_URL, openExternal ? 0 : 2, nullptr);
    }
    else
    {
        // Unresolved keys and anything but a web address open nothing.
        DebugLog({"main", 2, __FILE__}, "OpenUrl: no web address for key '%s'", urlKey.c_str());
    }
    // Done whether or not an address was opened, and last, because ending the view may also end
    // this controller; no member may be used after it. The link is already with the host and does
    // not depend on this object.
    if (endView)
        mView->EndView(0);
}

// The base handlers that do something: free their payload copy, or act on the
// view. Every one accepts a null payload.
void CPageControl::OnInstallProgress(intptr_t, DATA_PROGRESS* progress)
{
    // An override that also calls this base version must do so last, since the record is gone when
    // it returns.
    delete progress;
}
void CPageControl::OnDownloadProgress(intptr_t, DATA_PROGRESS* progress)
{
    delete progress;
}
void CPageControl::OnDeleteProgress(intptr_t, DATA_PROGRESS* progress)
{
    delete progress;
}
void CPageControl::OnRootSwProgress(intptr_t, DATA_PROGRESS* progress)
{
    delete progress;
}
void CPageControl::OnEvent90019B(DATA_PROGRESS* progress)
{
    delete progress;
}
void CPageControl::OnImportProgress(DATA_PROGRESS* progress)
{
    delete progress;
}
void CPageControl::OnInstallError(INSTALL_ERROR_DATA* data)
{
    delete data;
}
// Serves two event ids, and the text it deletes is the std::u16string made by
// CopyWideTextToString.
void CPageControl::OnStatusMessage(intptr_t, std::u16string* text)
{
    delete text;
}
void CPageControl::OnBackupFailed(ZEVSTATUS* status)
{
    // Takes a heap copy, unlike the handlers that receive a const ZEVSTATUS reference and have
    // nothing to free.
    delete status;
}
void CPageControl::OnRestoreFailed(ZEVSTATUS* status)
{
    delete status;
}
void CPageControl::OnRootSwError(ZEVSTATUS* status)
{
    delete status;
}
void CPageControl::OnCopyProgress(COPY_PROGRESS_DATA* data)
{
    delete data;
}
void CPageControl::OnCopyMessage(WSTRING* text)
{
    delete text;
}
void CPageControl::OnContactsFinished(CONTACTS_RESULT_DATA* data)
{
    delete data;
}
void CPageControl::OnServerMaintenance(std::u16string* first, std::u16string* second)
{
    // The two texts are separate allocations and either can be null on its own, for example when
    // one copy failed, so an override has to check and release each.
    delete first;
    delete second;
}
void CPageControl::OnVinDopRequest(WSTRING* first, WSTRING* second)
{
    delete first;
    delete second;
}
void CPageControl::OnWriteProtectedDrive(char16_t* text)
{
    // std::free and not delete: this text is the character block from DupWideWord. An override
    // that takes it over has to release it the same way.
    std::free(text);
}
void CPageControl::OnCloseRequested()
{
    // Ending the view may destroy this controller while ProcessEvents is still on the stack; its
    // alive token is what lets it stop afterwards.
    if (mView != nullptr)
        mView->EndView(0);
}
void CPageControl::OnLanguageChanged()
{
    // A controller may be built without a view, in which case the event is ignored.
    if (mView != nullptr)
        mView->RetranslateTexts();
}
void CPageControl::OnSkinChanged()
{
    if (mView != nullptr)
        mView->ReapplySkin();
}

// The handlers whose base does nothing.
#define PAGE_BODY_EMPTY(name, shape)                                                                         \
    void CPageControl::name PAGE_PARAMS_##shape {}
// Expands to nothing, because a handler marked OWN has its body written out above; generating one
// as well would define it twice.
#define PAGE_BODY_OWN(name, shape)
// The third column of the list selects the macro by token pasting, and the shape selects the
// parameter list. A row (OnFoo, P1, EMPTY) becomes void CPageControl::OnFoo (intptr_t p1) {}. The
// class declares its handlers from the same list, so a new row marked OWN also needs a body, or
// linking fails, and a handler that receives a payload copy must not be marked EMPTY, or the copy
// leaks.
#define PAGE_HANDLER(name, shape, base) PAGE_BODY_##base(name, shape)
#include "pages/framework/page_handlers.def"
#undef PAGE_HANDLER
#undef PAGE_BODY_OWN
#undef PAGE_BODY_EMPTY
