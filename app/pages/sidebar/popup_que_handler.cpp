/*
 * Holds popup requests in two deques behind one mutex until a consumer takes them one at a time.
 * Add files a request by its list type, Pop hands out the front of the priority deque before the
 * normal one, and Clear, which the destructor also runs, releases the payloads that were not
 * taken.
 */
#include "pages/sidebar/popup_que_handler.h"

#include <vector>

#include "baselib/debugtools/assert.h"
#include "pages/framework/modal_counter.h"

PopupQueHandler* PopupQueHandler::GetInstance()
{
    static PopupQueHandler queue;
    return &queue;
}

PopupQueHandler::~PopupQueHandler()
{
    Clear();
}

void PopupQueHandler::Add(ZEVEventType requestId, int listType, intptr_t arg1, intptr_t arg2)
{
    const POPUP_REQUEST request{requestId, arg1, arg2};
    {
        std::lock_guard<std::mutex> hold(mLock);
        switch (listType)
        {
        case POPUP_QUEUE_NORMAL:
            mNormal.push_back(request);
            return;
        case POPUP_QUEUE_PRIORITY:
            mPriority.push_back(request);
            return;
        case POPUP_QUEUE_PRIORITY_FIRST:
            mPriority.push_front(request);
            return;
        default:
            break;
        }
    }
    ASSERT_AS(false, "0");
    // The queue takes over the payload with the call, so a request of an unknown list type is
    // released here, after the lock's scope has ended.
    ReleasePopupRequest(request);
}

bool PopupQueHandler::Pop(POPUP_REQUEST& out)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (CModalCounter::IsModalRunning() || CModalCounter::IsClosePending())
        return false;
    // A normal request waits until the priority list is empty.
    std::deque<POPUP_REQUEST>& list = !mPriority.empty() ? mPriority : mNormal;
    if (list.empty())
        return false;
    // The payload goes to the caller with the copy: once popped, the entry is out of Clear's
    // reach.
    out = list.front();
    list.pop_front();
    return true;
}

size_t PopupQueHandler::GetCount() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mNormal.size() + mPriority.size();
}

void PopupQueHandler::Clear()
{
    std::vector<POPUP_REQUEST> rest;
    {
        std::lock_guard<std::mutex> hold(mLock);
        rest.assign(mPriority.begin(), mPriority.end());
        rest.insert(rest.end(), mNormal.begin(), mNormal.end());
        mPriority.clear();
        mNormal.clear();
    }
    // Outside the lock: a payload's destructor may not call back into the queue.
    for (const POPUP_REQUEST& request : rest)
        ReleasePopupRequest(request);
}
