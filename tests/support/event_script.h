#pragma once
// An event script for controller tests: a list of events with their words,
// fired through the back end's hub on producer threads (as the back end
// delivers them), then drained on the test's thread, which stands for the UI
// thread. A payload the script owns stays alive until the script goes, so the
// firer may change or free its records only after Fire returns, as the back end does.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "backend/zevr_events.h"
#include "pages/framework/iview.h"

struct SCRIPT_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
    uintptr_t second = 0;
};

class EVENT_SCRIPT
{
public:
    EVENT_SCRIPT& Add(ZEVEventType id, intptr_t first = 0, uintptr_t second = 0)
    {
        mEvents.push_back({id, first, second});
        return *this;
    }
    // Keeps a payload alive for the script's lifetime and gives its address as a word.
    template <class T> intptr_t Keep(T value)
    {
        auto holder = std::make_shared<T>(std::move(value));
        mKept.push_back(holder);
        return reinterpret_cast<intptr_t>(holder.get());
    }
    const std::vector<SCRIPT_EVENT>& Events() const { return mEvents; }

    // Fires every event in order on one producer thread and waits for it.
    void Fire() const { FireOnThreads(1); }
    // Fires the events spread over threads (event i on thread i % threads),
    // each thread in script order; waits for all.
    void FireOnThreads(int threads) const
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
        {
            workers.emplace_back(
                [this, t, threads]
                {
                    for (size_t i = size_t(t); i < mEvents.size(); i += size_t(threads))
                        ZEVR_FireEvent2(nullptr, mEvents[i].id, mEvents[i].first, mEvents[i].second);
                });
        }
        for (std::thread& worker : workers)
            worker.join();
    }
    // Fires on the calling thread (a delivery on the UI thread).
    void FireHere() const
    {
        for (const SCRIPT_EVENT& event : mEvents)
            ZEVR_FireEvent2(nullptr, event.id, event.first, event.second);
    }
    // Fires on one producer thread, then drains the controller here.
    void Run(IControls& controller) const
    {
        Fire();
        controller.ProcessEvents();
    }

private:
    std::vector<SCRIPT_EVENT> mEvents;
    std::vector<std::shared_ptr<void>> mKept;
};
