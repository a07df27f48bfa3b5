/*
 * Hands calls to the UI thread's queue through one atomic pointer; with no queue set, a call runs
 * at once on the main thread and is dropped on other threads.
 */
#include "baselib/callbacks/ui_thread_queue.h"

#include <atomic>
#include <utility>

#include "baselib/thread/native_thread.h"

namespace
{
std::atomic<UI_THREAD_QUEUE*> sQueue{nullptr};
}

UI_THREAD_QUEUE* SetUiThreadQueue(UI_THREAD_QUEUE* queue)
{
    return sQueue.exchange(queue);
}

UI_THREAD_QUEUE* GetUiThreadQueue()
{
    return sQueue.load();
}

void PostUiThreadCall(UI_THREAD_CALL call)
{
    if (!call)
        return;
    if (UI_THREAD_QUEUE* queue = sQueue.load())
        queue->Post(std::move(call));
    else if (NATIVE_THREAD::IsInMainThread())
        call();
}
