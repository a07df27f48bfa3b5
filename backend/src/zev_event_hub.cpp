#include "backend/zev_event_hub.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "backend/zevr_events.h"

namespace backend_detail
{

struct SUBSCRIPTION
{
    ZEVEventType id;
    const void* owner;
    bool flag;
    ZEV_EVENT_FUNCTOR* functor; // for matching only; called through holder
    // Keeps the functor alive while a callback of it runs; null once ended.
    std::shared_ptr<ZEV_EVENT_FUNCTOR> holder;
    bool alive = true;
    int running = 0; // callbacks in progress, on all threads
};

using SUBSCRIPTION_PTR = std::shared_ptr<SUBSCRIPTION>;
using SUBSCRIBER_LIST = std::vector<SUBSCRIPTION_PTR>;

struct SUBSCRIPTION_SET
{
    explicit SUBSCRIPTION_SET(bool owning) : owning(owning) {}

    const bool owning; // the set deletes its functors when they are unsubscribed
    std::vector<SUBSCRIPTION_PTR> subscriptions;
    // One holder per functor of an owning set, so each is deleted once.
    std::map<ZEV_EVENT_FUNCTOR*, std::shared_ptr<ZEV_EVENT_FUNCTOR>> holders;
};

namespace
{

// The subscriptions whose callbacks run on this thread, innermost last.
thread_local std::vector<const SUBSCRIPTION*> t_running;

int RunningHere(const SUBSCRIPTION* subscription)
{
    return static_cast<int>(std::count(t_running.begin(), t_running.end(), subscription));
}

class HUB
{
public:
    ZEVSTATUS Subscribe(SUBSCRIPTION_SET& set, const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor,
                        bool flag)
    {
        if (functor == nullptr)
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        auto subscription = std::make_shared<SUBSCRIPTION>(SUBSCRIPTION{id, owner, flag, functor, nullptr});
        std::lock_guard<std::mutex> lock(mLock);
        if (set.owning)
        {
            std::shared_ptr<ZEV_EVENT_FUNCTOR>& holder = set.holders[functor];
            if (!holder)
                holder.reset(functor);
            subscription->holder = holder;
        }
        else
        {
            subscription->holder = std::shared_ptr<ZEV_EVENT_FUNCTOR>(functor, [](ZEV_EVENT_FUNCTOR*) {});
        }
        set.subscriptions.push_back(subscription);
        auto& list = mById[id];
        auto grown = list ? std::make_shared<SUBSCRIBER_LIST>(*list) : std::make_shared<SUBSCRIBER_LIST>();
        grown->push_back(std::move(subscription));
        list = std::move(grown);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    void UnsubscribeAll(SUBSCRIPTION_SET& set)
    {
        std::vector<SUBSCRIPTION_PTR> ended;
        std::map<ZEV_EVENT_FUNCTOR*, std::shared_ptr<ZEV_EVENT_FUNCTOR>> holders;
        std::vector<std::shared_ptr<ZEV_EVENT_FUNCTOR>> released;
        {
            std::unique_lock<std::mutex> lock(mLock);
            // A callback of the set still running on another thread may subscribe to the set
            // while we wait for it; that is ended too, so nothing of the set outlives the call.
            // The holders stay with the set until then: a functor subscribed again keeps its one.
            while (!set.subscriptions.empty())
            {
                ended.clear();
                ended.swap(set.subscriptions);
                End(ended, released);
                WaitForOtherThreads(lock, ended);
            }
            holders.swap(set.holders);
        }
        // Deleted here, outside the lock, unless a callback of this thread still
        // holds one: the last holder deletes it when that callback returns.
        released.clear();
        holders.clear();
    }

    ZEVSTATUS Unsubscribe(SUBSCRIPTION_SET& set, const void* owner, ZEVEventType id,
                          ZEV_EVENT_FUNCTOR* functor, bool flag)
    {
        std::vector<SUBSCRIPTION_PTR> ended;
        std::vector<std::shared_ptr<ZEV_EVENT_FUNCTOR>> released;
        {
            std::unique_lock<std::mutex> lock(mLock);
            auto it = std::find_if(set.subscriptions.begin(), set.subscriptions.end(),
                                   [&](const SUBSCRIPTION_PTR& s) {
                                       return s->owner == owner && s->id == id && s->functor == functor &&
                                              s->flag == flag;
                                   });
            if (it == set.subscriptions.end())
                return ZEVSTATUS_SYSTEM_EMISUSAGE;
            ended.push_back(*it);
            set.subscriptions.erase(it);
            End(ended, released);
            WaitForOtherThreads(lock, ended);
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    void Fire(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second)
    {
        std::shared_ptr<const SUBSCRIBER_LIST> list;
        {
            std::lock_guard<std::mutex> lock(mLock);
            auto it = mById.find(id);
            if (it == mById.end())
                return;
            list = it->second;
        }
        // The list is a snapshot: subscribing or unsubscribing during the loop makes
        // a new list and leaves this one alone; `alive` tells what ended meanwhile.
        for (const SUBSCRIPTION_PTR& subscription : *list)
        {
            if (subscription->owner != nullptr && sender != nullptr && subscription->owner != sender)
                continue;
            std::shared_ptr<ZEV_EVENT_FUNCTOR> functor;
            {
                std::lock_guard<std::mutex> lock(mLock);
                if (!subscription->alive)
                    continue;
                functor = subscription->holder;
                ++subscription->running;
            }
            RUNNING running(*this, *subscription);
            functor->Invoke(id, first, second);
        }
    }

private:
    // Marks a callback as running on this thread for its scope.
    class RUNNING
    {
    public:
        RUNNING(HUB& hub, SUBSCRIPTION& subscription) : mHub(hub), mSubscription(subscription)
        {
            t_running.push_back(&subscription);
        }
        ~RUNNING()
        {
            t_running.pop_back();
            std::lock_guard<std::mutex> lock(mHub.mLock);
            --mSubscription.running;
            if (!mSubscription.alive && mHub.mWaiting > 0)
                mHub.mEnded.notify_all();
        }

    private:
        HUB& mHub;
        SUBSCRIPTION& mSubscription;
    };

    // With the lock held: no callback of `ended` starts from now on.
    void End(const std::vector<SUBSCRIPTION_PTR>& ended,
             std::vector<std::shared_ptr<ZEV_EVENT_FUNCTOR>>& released)
    {
        std::map<ZEVEventType, std::vector<const SUBSCRIPTION*>> byId;
        for (const SUBSCRIPTION_PTR& subscription : ended)
        {
            subscription->alive = false;
            released.push_back(std::move(subscription->holder));
            byId[subscription->id].push_back(subscription.get());
        }
        for (auto& [id, gone] : byId)
        {
            auto it = mById.find(id);
            if (it == mById.end())
                continue;
            auto kept = std::make_shared<SUBSCRIBER_LIST>();
            kept->reserve(it->second->size());
            for (const SUBSCRIPTION_PTR& subscription : *it->second)
                if (std::find(gone.begin(), gone.end(), subscription.get()) == gone.end())
                    kept->push_back(subscription);
            if (kept->empty())
                mById.erase(it);
            else
                it->second = std::move(kept);
        }
    }

    // With the lock held: waits until no callback of `ended` runs on another thread.
    void WaitForOtherThreads(std::unique_lock<std::mutex>& lock, const std::vector<SUBSCRIPTION_PTR>& ended)
    {
        ++mWaiting;
        mEnded.wait(lock,
                    [&]
                    {
                        for (const SUBSCRIPTION_PTR& subscription : ended)
                            if (subscription->running > RunningHere(subscription.get()))
                                return false;
                        return true;
                    });
        --mWaiting;
    }

    std::mutex mLock;
    std::condition_variable mEnded;
    int mWaiting = 0;
    std::unordered_map<ZEVEventType, std::shared_ptr<const SUBSCRIBER_LIST>> mById;
};

// Both live until the process ends, so subscribers destroyed during exit still
// find them.
HUB& Hub()
{
    static HUB* hub = new HUB();
    return *hub;
}

SUBSCRIPTION_SET& LibrarySet()
{
    static SUBSCRIPTION_SET* set = new SUBSCRIPTION_SET(false);
    return *set;
}

} // namespace
} // namespace backend_detail

using backend_detail::Hub;

ZEV_EVENT_HUB::ZEV_EVENT_HUB() : mSet(std::make_unique<backend_detail::SUBSCRIPTION_SET>(true)) {}

ZEV_EVENT_HUB::~ZEV_EVENT_HUB()
{
    UnsubscribeAll(0);
}

ZEVSTATUS ZEV_EVENT_HUB::Subscribe(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag)
{
    return Hub().Subscribe(*mSet, owner, id, functor, flag);
}

void ZEV_EVENT_HUB::UnsubscribeAll(int reason)
{
    Hub().UnsubscribeAll(*mSet);
}

ZEVSTATUS ZEVR_SubscribeEvent(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag)
{
    return Hub().Subscribe(backend_detail::LibrarySet(), owner, id, functor, flag);
}

ZEVSTATUS ZEVR_UnsubscribeEvent(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag)
{
    return Hub().Unsubscribe(backend_detail::LibrarySet(), owner, id, functor, flag);
}

ZEVSTATUS ZEVR_FireEvent(const void* sender, ZEVEventType id, intptr_t first,
                         ZEV_COMPLETION_FUNCTOR* completion)
{
    Hub().Fire(sender, id, first, 0);
    if (completion != nullptr)
    {
        completion->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, first, 0);
        delete completion;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_FireEvent2(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second)
{
    Hub().Fire(sender, id, first, second);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
