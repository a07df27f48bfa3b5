// Work handed to the UI thread. The shell installs its queue (it posts the
// call as the run-on-UI-thread event, which the side bar runs); tests install
// one they drain themselves.
#pragma once

#include <functional>

using UI_THREAD_CALL = std::function<void()>;

class UI_THREAD_QUEUE
{
public:
    virtual ~UI_THREAD_QUEUE() = default;
    // Queues call to run once on the UI thread; callable from any thread.
    virtual void Post(UI_THREAD_CALL call) = 0;
};

// Installs queue (null removes it) and returns the one installed before. The
// queue must outlive its installation.
UI_THREAD_QUEUE* SetUiThreadQueue(UI_THREAD_QUEUE* queue);
UI_THREAD_QUEUE* GetUiThreadQueue();

// Posts call to the installed queue. Without one it runs at once when the
// caller is the UI thread, and is dropped elsewhere (it would touch windows).
void PostUiThreadCall(UI_THREAD_CALL call);
