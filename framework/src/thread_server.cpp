#include "thread_server.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace framework
{

// Lives in front of the caller's bytes.
struct alignas(std::max_align_t) FRAMEWORK_THREAD::MESSAGE
{
    bool waited = false; // a waiting poster frees the message once it is done
    bool done = false;
};

FRAMEWORK_THREAD::FRAMEWORK_THREAD()
{
    mThread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mId != std::thread::id(); });
}

FRAMEWORK_THREAD::~FRAMEWORK_THREAD()
{
    Stop();
}

bool FRAMEWORK_THREAD::IsCurrentThread() const
{
    return std::this_thread::get_id() == mId;
}

void FRAMEWORK_THREAD::Enter()
{
    mContext.lock();
    if (mContextDepth++ == 0)
        mContextOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void FRAMEWORK_THREAD::Leave()
{
    if (--mContextDepth == 0)
        mContextOwner.store(std::thread::id(), std::memory_order_relaxed);
    mContext.unlock();
}

bool FRAMEWORK_THREAD::HoldsContext() const
{
    return mContextOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void* FRAMEWORK_THREAD::AllocMessage(size_t bytes)
{
    void* block = std::malloc(sizeof(MESSAGE) + bytes);
    if (block == nullptr)
        return nullptr;
    new (block) MESSAGE();
    return static_cast<char*>(block) + sizeof(MESSAGE);
}

FRAMEWORK_THREAD::MESSAGE* FRAMEWORK_THREAD::HeaderOf(void* buffer)
{
    return reinterpret_cast<MESSAGE*>(static_cast<char*>(buffer) - sizeof(MESSAGE));
}

void FRAMEWORK_THREAD::FreeMessage(MESSAGE* message)
{
    message->~MESSAGE();
    std::free(message);
}

void FRAMEWORK_THREAD::PostMessage(void* buffer, bool wait)
{
    if (buffer == nullptr)
        return;
    MESSAGE* message = HeaderOf(buffer);
    std::unique_lock<std::mutex> lock(mLock);
    if (mStopped)
    {
        lock.unlock();
        FreeMessage(message);
        return;
    }
    message->waited = wait;
    mQueue.push_back(message);
    mChanged.notify_all();
    if (!wait)
        return;
    if (IsCurrentThread() || HoldsContext())
    {
        // Waiting for ourselves, or for a thread that cannot run while we are entered, would
        // never end: run the queue up to this message here.
        while (!message->done && RunOne(lock))
        {
        }
    }
    else
    {
        mChanged.wait(lock, [&] { return message->done; });
    }
    lock.unlock();
    FreeMessage(message);
}

bool FRAMEWORK_THREAD::RunOne(std::unique_lock<std::mutex>& lock)
{
    if (mQueue.empty())
        return false;
    struct CONTEXT
    {
        explicit CONTEXT(FRAMEWORK_THREAD& thread) : thread(thread) { thread.Enter(); }
        ~CONTEXT() { thread.Leave(); }
        FRAMEWORK_THREAD& thread;
    };
    // The context first, then the message: a caller that holds the context and runs the
    // queue itself finds every message still queued, in order.
    lock.unlock();
    CONTEXT context(*this);
    lock.lock();
    if (mQueue.empty())
        return false; // a holder of the context ran it meanwhile
    MESSAGE* message = mQueue.front();
    mQueue.pop_front();
    lock.unlock();
    void* buffer = reinterpret_cast<char*>(message) + sizeof(MESSAGE);
    DEFERRED_ENTRY entry;
    std::memcpy(&entry, buffer, sizeof(entry));
    if (entry != nullptr)
        entry(static_cast<char*>(buffer) + sizeof(void*));
    lock.lock();
    if (message->waited)
    {
        message->done = true;
        mChanged.notify_all();
    }
    else
    {
        FreeMessage(message);
    }
    return true;
}

void FRAMEWORK_THREAD::Run()
{
    pthread_setname_np(pthread_self(), "framework");
    std::unique_lock<std::mutex> lock(mLock);
    mId = std::this_thread::get_id();
    mChanged.notify_all();
    for (;;)
    {
        mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        if (!RunOne(lock) && mStopping)
            break;
    }
    mStopped = true;
}

void FRAMEWORK_THREAD::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mStopping)
            return;
        mStopping = true;
        mChanged.notify_all();
    }
    if (IsCurrentThread())
    {
        // Asked from one of its own calls: the loop ends after that call.
        mThread.detach();
        return;
    }
    mThread.join();
}

const char* THREAD_SERVER::GetCurrentThreadName()
{
    thread_local char name[32];
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0)
        name[0] = '\0';
    return name;
}

} // namespace framework
