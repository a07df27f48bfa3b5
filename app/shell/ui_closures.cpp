/*
 * Parks each closure in a map under a rising number and sends just that number through the event;
 * RunUiClosure takes the closure out under the lock and calls it, so each one runs at most once.
 */
#include "shell/ui_closures.h"

#include <map>
#include <mutex>

#include "backend/zevr_events.h"

namespace
{
struct CLOSURE_REGISTRY
{
    std::mutex lock;
    intptr_t next = 1;
    std::map<intptr_t, std::function<void()>> pending;
};

CLOSURE_REGISTRY& Registry()
{
    static CLOSURE_REGISTRY registry;
    return registry;
}
} // namespace

void PostUiClosure(std::function<void()> call)
{
    intptr_t number = 0;
    {
        CLOSURE_REGISTRY& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        number = registry.next++;
        registry.pending.emplace(number, std::move(call));
    }
    // Fired after the entry is stored and the lock released, so a handler that runs at once finds
    // the closure and can take the mutex.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_RUN_ON_UI_THREAD, number, nullptr);
}

bool RunUiClosure(intptr_t number)
{
    std::function<void()> call;
    {
        CLOSURE_REGISTRY& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        auto it = registry.pending.find(number);
        if (it == registry.pending.end())
            return false;
        call = std::move(it->second);
        registry.pending.erase(it);
    }
    // Called outside the lock, so the closure may itself post another.
    if (call)
        call();
    return true;
}

size_t GetPendingUiClosureCount()
{
    CLOSURE_REGISTRY& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.pending.size();
}
