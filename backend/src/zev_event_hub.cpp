#include "backend/zev_event_hub.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "asymmetric_fence.h"
#include "backend/zevr_events.h"

namespace backend_detail
{

struct SUBSCRIPTION
{
    SUBSCRIPTION(ZEVEventType id, const void* owner, bool flag, ZEV_EVENT_FUNCTOR* functor)
        : id(id), owner(owner), flag(flag), functor(functor)
    {
    }
    const ZEVEventType id;
    const void* const owner;
    const bool flag;
    ZEV_EVENT_FUNCTOR* const functor;
    // Cleared under the hub's lock when the subscription ends; read without it
    // by the deliveries (see HUB::Fire).
    std::atomic<bool> alive{true};
};

using SUBSCRIPTION_PTR = std::shared_ptr<SUBSCRIPTION>;

// What a delivery reads of a subscription, kept in the list itself, so that
// reaching a callback takes no load beyond its entry.
struct ENTRY
{
    void (*call)(void*, ZEVEventType, intptr_t, uintptr_t); // null: context is the functor
    void* context;
    const void* owner;
    SUBSCRIPTION* subscription;
};

// The subscribers of one id in subscription order; never changed once
// published, so a delivery in progress keeps the one it took.
struct SUBSCRIBER_LIST
{
    std::vector<ENTRY> entries;
    std::vector<SUBSCRIPTION_PTR> kept; // the entries' subscriptions, alive with the list
};

struct SUBSCRIPTION_SET
{
    explicit SUBSCRIPTION_SET(bool owning) : owning(owning) {}

    const bool owning; // the set deletes its functors when they are unsubscribed
    std::vector<SUBSCRIPTION_PTR> subscriptions;
    // The functors of an owning set, each once however many ids it serves.
    std::set<ZEV_EVENT_FUNCTOR*> functors;
};

namespace
{

// Where one delivery loop of a thread stands. `current` is the subscription
// whose callback the loop is in (or about to check or has just left); null
// between callbacks.
struct SLOT
{
    explicit SLOT(size_t depth) : depth(depth) {}
    std::atomic<const SUBSCRIPTION*> current{nullptr};
    const size_t depth;     // the nesting depth it serves
    SLOT* deeper = nullptr; // the slot of the next depth, once made
    // Functors whose set ended from inside this slot's callback, on this thread:
    // deleted when that callback returns. This thread only.
    std::vector<ZEV_EVENT_FUNCTOR*> doomed;
};

class HUB;

// What a repeated event reads of its thread, in a thread-local of its own
// that needs no initialisation check: the entries of the event delivered last
// (none: no subscriber), valid while the hub's generation is `generation`,
// and the slot the next delivery of this thread takes (null: not made yet).
constexpr uint64_t kNoId = ~uint64_t{0}; // no event id has it

struct HOT_RECORD
{
    uint64_t lastId = kNoId;
    uint64_t generation = 0;
    const ENTRY* begin = nullptr;
    const ENTRY* end = nullptr;
    SLOT* next = nullptr;
    bool retired = false; // THREAD_RECORD::retired holds lists
};

thread_local constinit HOT_RECORD t_hot{};

// A thread's delivery loops, one slot per nesting depth. The slots are added
// under the hub's lock, which is also held by whoever reads another thread's
// slots, so the list may grow while the thread is known to the hub; each slot
// keeps its address.
struct THREAD_RECORD
{
    ~THREAD_RECORD();
    HUB* hub = nullptr; // set when the thread first fires
    std::vector<std::unique_ptr<SLOT>> slots;
    // The lists this thread delivered to, valid while the hub's generation is
    // `generation`. This thread only.
    std::unordered_map<ZEVEventType, std::shared_ptr<const SUBSCRIBER_LIST>> lists;
    // Lists dropped from the cache while a delivery of this thread still runs
    // over them; freed when the outermost delivery returns.
    std::vector<std::shared_ptr<const SUBSCRIBER_LIST>> retired;

    // How many deliveries of this thread are running: the slots below `next`.
    size_t Depth() const { return t_hot.next != nullptr ? t_hot.next->depth : slots.size(); }
};

thread_local THREAD_RECORD t_thread;

class HUB
{
public:
    HUB() : mAsymmetric(AsymmetricFencesAvailable()) {}

    ZEVSTATUS Subscribe(SUBSCRIPTION_SET& set, const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor,
                        bool flag)
    {
        if (functor == nullptr)
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        auto subscription = std::make_shared<SUBSCRIPTION>(id, owner, flag, functor);
        const ZEV_EVENT_FUNCTOR::DIRECT_CALL direct = functor->GetDirectCall();
        const ENTRY entry{direct.call, direct.call != nullptr ? direct.context : functor, owner,
                          subscription.get()};
        std::lock_guard<std::mutex> lock(mLock);
        if (set.owning)
            set.functors.insert(functor);
        set.subscriptions.push_back(subscription);
        auto& list = mById[id];
        auto grown = std::make_shared<SUBSCRIBER_LIST>();
        const size_t size = (list ? list->entries.size() : 0) + 1;
        grown->entries.reserve(size);
        grown->kept.reserve(size);
        if (list)
        {
            grown->entries = list->entries;
            grown->kept = list->kept;
        }
        grown->entries.push_back(entry);
        grown->kept.push_back(std::move(subscription));
        list = std::move(grown);
        mGeneration.fetch_add(1);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    void UnsubscribeAll(SUBSCRIPTION_SET& set)
    {
        THREAD_RECORD& self = t_thread;
        std::vector<ZEV_EVENT_FUNCTOR*> deleted;
        {
            std::unique_lock<std::mutex> lock(mLock);
            // A callback of the set still running on another thread may subscribe to the set
            // while we wait for it; that is ended too, so nothing of the set outlives the call.
            while (!set.subscriptions.empty())
            {
                std::vector<SUBSCRIPTION_PTR> ended;
                ended.swap(set.subscriptions);
                EndAndWait(lock, self, ended);
            }
            // A functor whose callback this thread is in (further up its stack) is
            // deleted when the outermost such callback returns.
            for (ZEV_EVENT_FUNCTOR* functor : set.functors)
            {
                SLOT* running = OutermostRunning(self, functor);
                if (running != nullptr)
                    running->doomed.push_back(functor);
                else
                    deleted.push_back(functor);
            }
            set.functors.clear();
        }
        for (ZEV_EVENT_FUNCTOR* functor : deleted)
            delete functor;
    }

    ZEVSTATUS Unsubscribe(SUBSCRIPTION_SET& set, const void* owner, ZEVEventType id,
                          ZEV_EVENT_FUNCTOR* functor, bool flag)
    {
        THREAD_RECORD& self = t_thread;
        std::unique_lock<std::mutex> lock(mLock);
        auto it = std::find_if(set.subscriptions.begin(), set.subscriptions.end(),
                               [&](const SUBSCRIPTION_PTR& s) {
                                   return s->owner == owner && s->id == id && s->functor == functor &&
                                          s->flag == flag;
                               });
        if (it == set.subscriptions.end())
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        std::vector<SUBSCRIPTION_PTR> ended{*it};
        set.subscriptions.erase(it);
        EndAndWait(lock, self, ended);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    // One list per delivery, from the thread's cache (see Look). Each callback
    // is announced in the thread's slot before it is checked, and the slot is
    // cleared after it; an unsubscriber clears `alive` and moves the hub's
    // generation on before it looks at the slots. The light fence here and the
    // heavy one there make sure that either this loop sees the generation
    // moved (and then reads `alive`), or the unsubscriber sees the slot and
    // waits. While the generation stands, no subscription of the list ended.
    //
    // The usual case, an event repeated to one subscriber while no
    // subscription changed, is delivered here with little state kept across
    // the callback; the others go to FireList.
    [[gnu::always_inline]] void Fire(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second)
    {
        HOT_RECORD& hot = t_hot;
        const uint64_t generation = mGeneration.load(std::memory_order_acquire);
        const ENTRY* const entry = hot.begin;
        SLOT* const slot = hot.next;
        if (hot.lastId == id && hot.generation == generation && hot.end - entry == 1 && slot != nullptr &&
            (sender == nullptr || entry->owner == nullptr || entry->owner == sender)) [[likely]]
        {
            hot.next = slot->deeper;
            try
            {
                Call(*slot, *entry, generation, id, first, second);
            }
            catch (...)
            {
                Leave(*slot);
                Return(hot, slot);
                throw;
            }
            Leave(*slot);
            Return(hot, slot);
            return;
        }
        FireList(sender, id, first, second, generation);
    }

    [[gnu::noinline]] void FireList(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second,
                                    uint64_t generation)
    {
        HOT_RECORD& hot = t_hot;
        if (hot.lastId != id || hot.generation != generation || (hot.next == nullptr && hot.begin != nullptr))
            Look(hot, id, generation);
        const ENTRY* entry = hot.begin;
        const ENTRY* const end = hot.end;
        if (entry == end)
            return;
        SLOT* const slot = hot.next;
        hot.next = slot->deeper;
        // Written without a guard object, so that the loop keeps its state in
        // registers; a callback that throws leaves the slot and the depth here.
        try
        {
            for (; entry != end; ++entry)
            {
                if (sender != nullptr && entry->owner != nullptr && entry->owner != sender)
                    continue;
                Call(*slot, *entry, generation, id, first, second);
                Leave(*slot);
            }
        }
        catch (...)
        {
            Leave(*slot);
            Return(hot, slot);
            throw;
        }
        Return(hot, slot);
    }

    // Makes the list of id this thread's last (no entries: no subscriber),
    // from its cache or under the lock, and makes sure the thread has a slot
    // at its depth when there is a list. The list is kept alive by the cache,
    // or by `retired` until the outermost delivery of this thread returns.
    // `generation` was read before; the list holds every change up to it, and
    // may hold later ones.
    [[gnu::noinline]] void Look(HOT_RECORD& hot, ZEVEventType id, uint64_t generation)
    {
        THREAD_RECORD& self = t_thread;
        if (hot.generation != generation)
        {
            // The lists changed since this thread last looked: an outer
            // delivery of this thread may still run over one of them.
            if (self.Depth() > 0)
            {
                for (auto& [cachedId, cached] : self.lists)
                    self.retired.push_back(std::move(cached));
                hot.retired = true;
            }
            self.lists.clear();
            hot.lastId = kNoId;
            hot.generation = generation;
        }
        const std::shared_ptr<const SUBSCRIBER_LIST>* cached = nullptr;
        if (auto found = self.lists.find(id); found != self.lists.end())
            cached = &found->second;
        if (cached == nullptr || (*cached != nullptr && (hot.next == nullptr || self.hub == nullptr)))
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (cached == nullptr)
            {
                auto it = mById.find(id);
                cached = &self.lists.emplace(id, it == mById.end() ? nullptr : it->second).first->second;
            }
            if (*cached != nullptr)
            {
                if (self.hub == nullptr)
                {
                    self.hub = this;
                    mThreads.push_back(&self);
                }
                if (hot.next == nullptr)
                {
                    auto made = std::make_unique<SLOT>(self.slots.size());
                    if (!self.slots.empty())
                        self.slots.back()->deeper = made.get();
                    hot.next = made.get();
                    self.slots.push_back(std::move(made));
                }
            }
        }
        // The map keeps the list while the generation stands.
        const SUBSCRIBER_LIST* list = cached->get();
        hot.lastId = id;
        hot.begin = list != nullptr ? list->entries.data() : nullptr;
        hot.end = list != nullptr ? list->entries.data() + list->entries.size() : nullptr;
    }

    void Forget(THREAD_RECORD& thread)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mThreads.erase(std::remove(mThreads.begin(), mThreads.end(), &thread), mThreads.end());
    }

private:
    // Ends a delivery of this thread: what it retired goes with the outermost.
    static void Return(HOT_RECORD& hot, SLOT* slot)
    {
        hot.next = slot;
        if (hot.retired && slot->depth == 0) [[unlikely]]
            DropRetired(hot);
    }

    [[gnu::noinline, gnu::cold]] static void DropRetired(HOT_RECORD& hot)
    {
        t_thread.retired.clear();
        hot.retired = false;
    }

    // Announces the entry's callback in the slot and runs it unless its
    // subscription ended; the slot is left by Leave.
    [[gnu::always_inline]] void Call(SLOT& slot, const ENTRY& entry, uint64_t generation, ZEVEventType id,
                                     intptr_t first, uintptr_t second)
    {
        slot.current.store(entry.subscription, std::memory_order_relaxed);
        LightFence(mAsymmetric);
        if (mGeneration.load(std::memory_order_acquire) == generation ||
            entry.subscription->alive.load(std::memory_order_relaxed)) [[likely]]
        {
            if (entry.call != nullptr) [[likely]]
                entry.call(entry.context, id, first, second);
            else
                static_cast<ZEV_EVENT_FUNCTOR*>(entry.context)->Invoke(id, first, second);
        }
    }

    // Leaves the slot after a callback: wakes an unsubscriber that may wait
    // for it, and deletes what ended meanwhile.
    void Leave(SLOT& slot)
    {
        slot.current.store(nullptr, std::memory_order_release);
        LightFence(mAsymmetric);
        if (mWaiting.load(std::memory_order_relaxed) != 0 || !slot.doomed.empty()) [[unlikely]]
            LeaveSlow(slot);
    }

    [[gnu::noinline]] void LeaveSlow(SLOT& slot)
    {
        if (mWaiting.load(std::memory_order_relaxed) != 0)
        {
            std::lock_guard<std::mutex> lock(mLock);
            mEnded.notify_all();
        }
        if (!slot.doomed.empty())
        {
            std::vector<ZEV_EVENT_FUNCTOR*> doomed;
            doomed.swap(slot.doomed);
            for (ZEV_EVENT_FUNCTOR* functor : doomed)
                delete functor;
        }
    }

    // With the lock held: ends the subscriptions (no callback of them starts from
    // now on) and waits until none of them runs on another thread.
    void EndAndWait(std::unique_lock<std::mutex>& lock, const THREAD_RECORD& self,
                    const std::vector<SUBSCRIPTION_PTR>& ended)
    {
        std::unordered_map<ZEVEventType, std::vector<const SUBSCRIPTION*>> byId;
        for (const SUBSCRIPTION_PTR& subscription : ended)
        {
            subscription->alive.store(false, std::memory_order_relaxed);
            byId[subscription->id].push_back(subscription.get());
        }
        for (auto& [id, gone] : byId)
        {
            auto it = mById.find(id);
            if (it == mById.end())
                continue;
            const SUBSCRIBER_LIST& old = *it->second;
            auto kept = std::make_shared<SUBSCRIBER_LIST>();
            kept->entries.reserve(old.entries.size());
            kept->kept.reserve(old.kept.size());
            for (size_t i = 0; i < old.entries.size(); ++i)
                if (std::find(gone.begin(), gone.end(), old.entries[i].subscription) == gone.end())
                {
                    kept->entries.push_back(old.entries[i]);
                    kept->kept.push_back(old.kept[i]);
                }
            if (kept->entries.empty())
                mById.erase(it);
            else
                it->second = std::move(kept);
        }
        // After the `alive` stores: a delivery that sees the new generation sees them.
        mGeneration.fetch_add(1);
        ++mWaiting;
        lock.unlock();
        HeavyFence(mAsymmetric);
        lock.lock();
        mEnded.wait(lock, [&] { return !RunsElsewhere(self, ended); });
        --mWaiting;
    }

    // With the lock held: whether another thread is in a callback of `ended`.
    bool RunsElsewhere(const THREAD_RECORD& self, const std::vector<SUBSCRIPTION_PTR>& ended) const
    {
        for (const THREAD_RECORD* thread : mThreads)
        {
            if (thread == &self)
                continue; // this thread's own callbacks cannot end while it waits
            for (const std::unique_ptr<SLOT>& slot : thread->slots)
            {
                const SUBSCRIPTION* current = slot->current.load(std::memory_order_acquire);
                if (current == nullptr)
                    continue;
                for (const SUBSCRIPTION_PTR& subscription : ended)
                    if (subscription.get() == current)
                        return true;
            }
        }
        return false;
    }

    // The outermost of this thread's slots in a callback of functor, or null.
    static SLOT* OutermostRunning(THREAD_RECORD& self, const ZEV_EVENT_FUNCTOR* functor)
    {
        const size_t depth = self.Depth();
        for (size_t at = 0; at < depth; ++at)
        {
            const SUBSCRIPTION* current = self.slots[at]->current.load(std::memory_order_relaxed);
            if (current != nullptr && current->functor == functor)
                return self.slots[at].get();
        }
        return nullptr;
    }

    const bool mAsymmetric;
    // Read by every delivery, changed rarely: kept apart from the lock.
    // mGeneration counts the changes of mById (made under mLock); the threads'
    // caches of the lists are valid while it stands.
    alignas(64) std::atomic<uint64_t> mGeneration{1};
    std::atomic<int> mWaiting{0}; // unsubscribers waiting for callbacks (changed under mLock)
    alignas(64) std::mutex mLock;
    std::condition_variable mEnded;
    std::unordered_map<ZEVEventType, std::shared_ptr<const SUBSCRIBER_LIST>> mById;
    std::vector<THREAD_RECORD*> mThreads; // the threads that fired
};

THREAD_RECORD::~THREAD_RECORD()
{
    if (hub != nullptr)
        hub->Forget(*this);
    t_hot = HOT_RECORD{}; // its slots and lists are gone
}

// The hub once made: a delivery reads it without the initialisation check,
// and before anyone subscribed there is nothing to deliver.
std::atomic<HUB*> g_hub{nullptr};

// Both live until the process ends, so subscribers destroyed during exit still
// find them.
HUB& Hub()
{
    static HUB* hub = [] {
        HUB* made = new HUB();
        g_hub.store(made, std::memory_order_release);
        return made;
    }();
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

void ZEV_EVENT_HUB::UnsubscribeAll(int)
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

void backend_detail::DeliverEvent(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second)
{
    if (HUB* hub = g_hub.load(std::memory_order_acquire)) [[likely]]
        hub->Fire(sender, id, first, second);
}

ZEVSTATUS ZEVR_FireEvent(const void* sender, ZEVEventType id, intptr_t first,
                         ZEV_COMPLETION_FUNCTOR* completion)
{
    backend_detail::DeliverEvent(sender, id, first, 0);
    if (completion != nullptr)
    {
        completion->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, first, 0);
        delete completion;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

