// SOCKET_BASE: the skeleton of one connection on its network thread, and
// NETWORK_GLOBALS, the process-wide network singleton.
//
// Everything but Close, CloseWithError and OnNetworkFailure runs on the
// network thread; those three may come from any thread, and the first of them
// wins. The close happens on the network thread: listeners hear of it, then
// the socket is deleted by a call queued there.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/thread/reactor.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>

class NATIVE_EVENT;
class SOCKET_BASE;

// The thread that owns sockets: its event reactor and a queue of calls.
class NETWORK_THREAD
{
public:
    virtual ~NETWORK_THREAD() = default;
    virtual bool IsInThread() const = 0;
    virtual EVENT_REACTOR& GetEventReactor() = 0;
    // Queues the call on the thread (always queued, never waited for).
    virtual void Post(std::function<void()> call) = 0;
};

class SOCKET_LISTENER
{
public:
    virtual ~SOCKET_LISTENER() = default;
    virtual void OnSocketClosing(SOCKET_BASE* socket) = 0;
};

class SOCKET_HANDLER
{
public:
    virtual ~SOCKET_HANDLER() = default;
    virtual void Notify() = 0;
};

// An object the socket owns and only deletes.
class SOCKET_OBJECT
{
public:
    virtual ~SOCKET_OBJECT() = default;
};

struct SOCKET_ERROR_RECORD
{
    int code = 9;
    CSTRING text;
    CSTRING place;
};

class SOCKET_BASE
{
public:
    explicit SOCKET_BASE(NETWORK_THREAD* networkThread);
    virtual ~SOCKET_BASE();
    SOCKET_BASE(const SOCKET_BASE&) = delete;
    SOCKET_BASE& operator=(const SOCKET_BASE&) = delete;

    void Close();
    void CloseWithError(const char* text);
    void OnNetworkFailure(const char* place, int code, const CSTRING& text);

    void AddListener(SOCKET_LISTENER* listener);
    void RemoveListener(SOCKET_LISTENER* listener);
    // Moves every listener to the front of other's list.
    void GiveListenersTo(SOCKET_BASE& other);
    void SetFirstHandler(SOCKET_HANDLER* handler);
    void SetSecondHandler(SOCKET_HANDLER* handler);
    void SetThirdObject(SOCKET_OBJECT* object);
    void SetFourthObject(SOCKET_OBJECT* object);
    void SetRegistration(const CALLBACK_HOLDER& registration);

    const SOCKET_ERROR_RECORD& GetError() const { return mError; }
    bool IsClosing() const { return mClosing.load() != 0; }
    // A notification that came before its handler; the handler hears it when set.
    void SetFirstPending() { mFirstPending = 1; }
    void SetSecondPending() { mSecondPending = 1; }

protected:
    virtual void OnPreDelete() = 0;
    virtual unsigned GetIdentifier() const = 0;

private:
    class CLOSE_HANDLER;
    void OnCloseRequest();
    void CheckThread() const;

    std::list<std::unique_ptr<SOCKET_LISTENER>> mListeners;
    std::unique_ptr<SOCKET_HANDLER> mFirstHandler;
    std::unique_ptr<SOCKET_HANDLER> mSecondHandler;
    std::unique_ptr<SOCKET_OBJECT> mThirdObject;
    std::unique_ptr<SOCKET_OBJECT> mFourthObject;
    std::atomic<int> mClosing{0};
    NETWORK_THREAD* mNetworkThread;
    std::unique_ptr<NATIVE_EVENT> mCloseEvent;
    CALLBACK_HOLDER mCloseRegistration;
    REGISTRATION_LIST mRegistrations;
    SOCKET_ERROR_RECORD mError;
    int mFirstPending = 0;
    int mSecondPending = 0;
    CALLBACK_HOLDER mHandler;
    int mDEBUG_WasProperDeleteCalled = 0;
};

class NETWORK_GLOBALS
{
public:
    NETWORK_GLOBALS();
    ~NETWORK_GLOBALS();
    NETWORK_GLOBALS(const NETWORK_GLOBALS&) = delete;
    NETWORK_GLOBALS& operator=(const NETWORK_GLOBALS&) = delete;

    // The instance; reports "mInstance" when there is none.
    static NETWORK_GLOBALS* GetInstance();

private:
    static std::atomic<NETWORK_GLOBALS*> mInstance;
};
