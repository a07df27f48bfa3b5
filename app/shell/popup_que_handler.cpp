/*
 * Holds popup requests until the user interface can show them, and knows how to free what they
 * carry. Add files a request in one of two lists and Pop hands out the next one when no popup is
 * in the way. Ownership of a payload travels with the request, so code that drops one instead of
 * handing it on must pass it to ReleasePopupRequest, as Clear and a refused Add do.
 */
#include "shell/popup_que_handler.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "backend/install_records.h"
#include "baselib/debugtools/assert.h"
#include "baselib/status/zevstatus.h"
#include "pages/framework/modal_counter.h"
#include "shell/main_app_control.h"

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
            // A later request goes ahead of earlier ones: adding A and then B this way makes Pop
            // return B first.
            mPriority.push_front(request);
            return;
        default:
            break;
        }
    }
    // Reached just for an unknown list type, after the lock's scope has ended, so reporting and
    // freeing do not block other threads.
    ASSERT_AS(false, "0");
    ReleasePopupRequest(request);
}

bool PopupQueHandler::Pop(POPUP_REQUEST& out)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (CModalCounter::IsModalRunning() || CModalCounter::IsClosePending())
        return false;
    // With P in the priority list and N1, N2 in the normal one, successive calls return P, N1, N2.
    std::deque<POPUP_REQUEST>& list = !mPriority.empty() ? mPriority : mNormal;
    if (list.empty())
        return false;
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

// Each case must match how the producer allocated the payload: free for the malloc-style text,
// delete with the exact type for the others. Null arguments are harmless to both. A new id with a
// heap payload needs its own case, or the default leaks it. The request is not cleared, so call
// this once per request.
void ReleasePopupRequest(const POPUP_REQUEST& request)
{
    switch (request.requestId)
    {
    case ZEV_POPUP_WRITE_PROTECTED:
        std::free(reinterpret_cast<char16_t*>(request.arg1));
        break;
    case ZEV_EVENT_SERVER_MAINTENANCE:
        delete reinterpret_cast<std::u16string*>(request.arg1);
        delete reinterpret_cast<std::u16string*>(request.arg2);
        break;
    case ZEV_EVENT_ERROR:
        delete reinterpret_cast<ZEVSTATUS*>(request.arg1);
        break;
    case ZEV_EVENT_SELF_UPDATE_AVAILABLE:
        delete reinterpret_cast<SELF_UPDATE_REQUEST*>(request.arg1);
        break;
    case ZEV_EVENT_ROOTSW_UPDATE:
        delete reinterpret_cast<ROOTSW_UPDATE_REQUEST*>(request.arg1);
        break;
    default:
        // Numbers, flags, and the expired-content list, which its sender keeps.
        break;
    }
}
