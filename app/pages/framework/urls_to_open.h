// CUrlsToOpen: the links handed to the side bar's opener, oldest first. A
// sender stores its link and then fires its event; the handler of that event
// takes one link. Two links sent before the handler runs both stay, so each
// opens once and in the order sent. The handler runs within a drain of its
// event (woken at once, in popups' loops too), so a link that waited longer
// than kMaxWaitMs was sent while no opener listened (a sender that can come
// before the side bar, as the first start's licence does, opens its link
// itself): it is dropped rather than opened on a later, unrelated event in
// place of that event's own link. Any thread (one lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/ticks.h"

class CUrlsToOpen
{
public:
    // More than any drain sees: a link nobody took (no opener was listening)
    // must not pile up, and the oldest such is the stalest.
    static constexpr size_t kMaxPending = 16;
    // Far beyond a drain's delay, even on a busy machine.
    static constexpr uint32_t kMaxWaitMs = 10000;

    // An empty address is no link: nothing is queued for it.
    void Store(const std::u16string& url) { Store(url, THREAD::GetTickCount()); }
    void Store(const std::u16string& url, uint32_t nowMs)
    {
        if (url.empty())
            return;
        std::lock_guard<std::mutex> hold(mLock);
        if (mPending.size() >= kMaxPending)
            mPending.pop_front();
        mPending.push_back({url, nowMs});
    }
    // The oldest pending link that has not waited too long, removed; false (url untouched) when none is.
    bool Take(std::u16string& url) { return Take(url, THREAD::GetTickCount()); }
    bool Take(std::u16string& url, uint32_t nowMs)
    {
        size_t dropped = 0;
        bool taken = false;
        {
            std::lock_guard<std::mutex> hold(mLock);
            dropped = DropStale(nowMs);
            if (!mPending.empty())
            {
                url = std::move(mPending.front().url);
                mPending.pop_front();
                taken = true;
            }
        }
        // The address stays out of the log: it may carry a token.
        if (dropped != 0)
            DebugLog({"main", 2, __FILE__}, "Dropped %d link(s) to open that no opener took in time.",
                     int(dropped));
        return taken;
    }
    // A copy of the newest pending link (empty when none, or when it waited too long); takes nothing.
    std::u16string Newest() const { return Newest(THREAD::GetTickCount()); }
    std::u16string Newest(uint32_t nowMs) const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mPending.empty() || Stale(mPending.back(), nowMs) ? std::u16string() : mPending.back().url;
    }

private:
    struct LINK
    {
        std::u16string url;
        uint32_t storedMs;
    };
    // Ticks wrap: the difference still counts the time since the store.
    static bool Stale(const LINK& link, uint32_t nowMs) { return nowMs - link.storedMs >= kMaxWaitMs; }
    size_t DropStale(uint32_t nowMs)
    {
        size_t dropped = 0;
        while (!mPending.empty() && Stale(mPending.front(), nowMs))
        {
            mPending.pop_front();
            ++dropped;
        }
        return dropped;
    }

    mutable std::mutex mLock;
    std::deque<LINK> mPending;
};
