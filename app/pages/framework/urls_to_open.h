// CUrlsToOpen: the links handed to the side bar's opener, oldest first. A
// sender stores its link and then fires its event; the handler of that event
// takes one link. Two links sent before the handler runs both stay, so each
// opens once and in the order sent. Any thread (one lock).
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

class CUrlsToOpen
{
public:
    // More than any drain sees: a link nobody took (no opener was listening)
    // must not pile up, and the oldest such is the stalest.
    static constexpr size_t kMaxPending = 16;

    // An empty address is no link: nothing is queued for it.
    void Store(const std::u16string& url)
    {
        if (url.empty())
            return;
        std::lock_guard<std::mutex> hold(mLock);
        if (mPending.size() >= kMaxPending)
            mPending.pop_front();
        mPending.push_back(url);
    }
    // The oldest pending link, removed; false (url untouched) when none is pending.
    bool Take(std::u16string& url)
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mPending.empty())
            return false;
        url = std::move(mPending.front());
        mPending.pop_front();
        return true;
    }
    // A copy of the newest pending link (empty when none); takes nothing.
    std::u16string Newest() const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mPending.empty() ? std::u16string() : mPending.back();
    }

private:
    mutable std::mutex mLock;
    std::deque<std::u16string> mPending;
};
