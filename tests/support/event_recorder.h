#pragma once
// A receiver of the events a test subscribes it to: each event kept as a
// record of the test's own kind (a struct with the event's id), with a wait for
// one of them. The deriving recorder says how an event becomes a record, and
// there takes over what an event hands to its receiver.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/zevr.h"

template <typename RECORD> class EVENT_RECORDER : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        RECORD record = Make(id, first, second);
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.push_back(std::move(record));
        mChanged.notify_all();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    std::vector<RECORD> Events()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mEvents;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }
    // Waits up to 20 s for an event of that id; its first record, none when none came.
    std::optional<RECORD> WaitForRecord(ZEVEventType id)
    {
        std::unique_lock<std::mutex> lock(mLock);
        std::optional<RECORD> found;
        mChanged.wait_for(lock, std::chrono::seconds(20),
                          [&]
                          {
                              for (const RECORD& event : mEvents)
                              {
                                  if (event.id == id)
                                  {
                                      found = event;
                                      return true;
                                  }
                              }
                              return false;
                          });
        return found;
    }

protected:
    // On the firing thread, before the record is kept.
    virtual RECORD Make(ZEVEventType id, intptr_t first, uintptr_t second) = 0;

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<RECORD> mEvents;
};
