/*
 * Runs the shared life of a socket: its listeners, handlers and, above all, its orderly end. Close
 * and OnNetworkFailure only mark the socket as closing and set an event; the reactor then calls
 * OnCloseRequest through CLOSE_HANDLER. That call tells the listeners, releases the registrations
 * and posts the deletion to the network thread, so a socket must not be deleted directly.
 * NETWORK_GLOBALS, at the end, publishes one process-wide instance pointer.
 */
#include "baselib/network/socket_base.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/native_event.h"

// Carries the close event's signal from the reactor back to the socket. It holds a plain pointer,
// so its registration has to be released before the socket goes away.
class SOCKET_BASE::CLOSE_HANDLER : public EVENT_REACTOR_HANDLER
{
public:
    explicit CLOSE_HANDLER(SOCKET_BASE* socket) : mSocket(socket) {}
    void OnSignalled() override { mSocket->OnCloseRequest(); }

private:
    SOCKET_BASE* mSocket;
};

SOCKET_BASE::SOCKET_BASE(NETWORK_THREAD* networkThread)
    : mNetworkThread(networkThread), mCloseEvent(std::make_unique<NATIVE_EVENT>(false))
{
    if (mNetworkThread)
        mNetworkThread->GetEventReactor().Register(mCloseRegistration, new CLOSE_HANDLER(this), nullptr,
                                                   *mCloseEvent);
}

SOCKET_BASE::~SOCKET_BASE()
{
    // Set only by the deletion posted in OnCloseRequest, so deleting a socket in another way trips
    // this assertion.
    ASSERT(mDEBUG_WasProperDeleteCalled);
    mCloseRegistration.Release(2);
}

void SOCKET_BASE::CheckThread() const
{
    ASSERT(mNetworkThread->IsInThread());
}

void SOCKET_BASE::Close()
{
    DebugLog({"network", 3, __FILE__}, "Socket %x Close called", GetIdentifier());
    // The exchange lets one caller win: repeated or simultaneous closes set the event once.
    if (mClosing.exchange(1) == 0)
        mCloseEvent->Set();
}

void SOCKET_BASE::CloseWithError(const char* text)
{
    DebugLog({"network", 3, __FILE__}, "Socket %x CloseWithError(\"%s\")", GetIdentifier(), text ? text : "");
    Close();
}

void SOCKET_BASE::OnNetworkFailure(const char* place, int code, const CSTRING& text)
{
    // Whoever closes first decides the outcome, so a failure after Close, or a second failure,
    // leaves mError untouched.
    if (mClosing.exchange(1) == 1)
        return;
    mError.code = code;
    mError.text = text;
    mError.place = CSTRING(place ? place : "");
    // Set after mError is filled in, so that the close handling finds the complete error.
    mCloseEvent->Set();
    DebugLog({"network", 3, __FILE__}, "network failure at %s: %s", mError.place.c_str(), text.c_str());
}

void SOCKET_BASE::OnCloseRequest()
{
    DebugLog({"network", 3, __FILE__}, "Socket %x OnCloseRequest", GetIdentifier());
    mCloseRegistration.Release(2);
    for (const auto& listener : mListeners)
        listener->OnSocketClosing(this);
    CheckThread();
    OnPreDelete();
    mHandler.Release(2);
    // Deletion is posted because this method is itself running inside a callback that points to
    // the socket; the callback can return first.
    mNetworkThread->Post(
        [this]
        {
            mDEBUG_WasProperDeleteCalled = 1;
            delete this;
        });
}

void SOCKET_BASE::AddListener(SOCKET_LISTENER* listener)
{
    CheckThread();
    mListeners.emplace_back(listener);
}

void SOCKET_BASE::RemoveListener(SOCKET_LISTENER* listener)
{
    CheckThread();
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it)
        if (it->get() == listener)
        {
            // Without the release, erasing the entry would delete the listener.
            it->release(); // the caller takes it back
            mListeners.erase(it);
            return;
        }
}

void SOCKET_BASE::GiveListenersTo(SOCKET_BASE& other)
{
    // Moves the list nodes to the front of the other list in their present order and leaves this
    // list empty.
    other.mListeners.splice(other.mListeners.begin(), mListeners);
}

void SOCKET_BASE::SetFirstHandler(SOCKET_HANDLER* handler)
{
    CheckThread();
    mFirstHandler.reset(handler);
    // A notification that came before there was a handler is delivered now, once. With a null
    // handler the mark stays for the next one.
    if (mFirstPending && mFirstHandler)
    {
        mFirstPending = 0;
        mFirstHandler->Notify();
    }
}

void SOCKET_BASE::SetSecondHandler(SOCKET_HANDLER* handler)
{
    CheckThread();
    mSecondHandler.reset(handler);
    if (mSecondPending && mSecondHandler)
    {
        mSecondPending = 0;
        mSecondHandler->Notify();
    }
}

void SOCKET_BASE::SetThirdObject(SOCKET_OBJECT* object)
{
    CheckThread();
    mThirdObject.reset(object);
}

void SOCKET_BASE::SetFourthObject(SOCKET_OBJECT* object)
{
    CheckThread();
    mFourthObject.reset(object);
}

void SOCKET_BASE::SetRegistration(const CALLBACK_HOLDER& registration)
{
    // A second registration would overwrite the one that OnCloseRequest has to release.
    ASSERT(!mHandler.reactor);
    mHandler = registration;
}

std::atomic<NETWORK_GLOBALS*> NETWORK_GLOBALS::mInstance{nullptr};

NETWORK_GLOBALS::NETWORK_GLOBALS()
{
    mInstance = this;
}

NETWORK_GLOBALS::~NETWORK_GLOBALS()
{
    mInstance = nullptr;
}

NETWORK_GLOBALS* NETWORK_GLOBALS::GetInstance()
{
    NETWORK_GLOBALS* instance = mInstance.load();
    ASSERT(instance);
    return instance;
}
