// The instances of a component class alive now, so the back end's shutdown
// reaches the threads each one started.
#pragma once

#include <mutex>
#include <set>

namespace backend_detail
{

template <class T> class LIVE_SET
{
public:
    // Never destroyed: a component may go during the process's exit.
    static LIVE_SET& Get()
    {
        static auto* set = new LIVE_SET();
        return *set;
    }
    void Add(T* item)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mItems.insert(item);
    }
    void Remove(T* item)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mItems.erase(item);
    }
    // Calls f on each live instance; none goes meanwhile.
    template <class F> void ForEach(F&& f)
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (T* item : mItems)
            f(*item);
    }

private:
    std::mutex mLock;
    std::set<T*> mItems;
};

} // namespace backend_detail
