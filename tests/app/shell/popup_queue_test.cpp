/*
 * Checks the order in which PopupQueHandler hands out its requests, when it refuses to, and who
 * frees the payloads. Add files a request under one of its lists, and Pop takes the next one
 * unless CModalCounter reports a running popup or a waiting close. That state is shared by the
 * whole process, so the test that sets it must also clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "pages/framework/modal_counter.h"
#include "shell/popup_que_handler.h"

namespace
{
// Collects ids until Pop refuses. Pop also refuses while a popup runs or a close waits, so an
// empty result alone does not prove an empty queue.
std::vector<ZEVEventType> Drain(PopupQueHandler& queue)
{
    std::vector<ZEVEventType> out;
    POPUP_REQUEST request;
    while (queue.Pop(request))
        out.push_back(request.requestId);
    return out;
}
} // namespace

TEST(PopupQueue, PriorityListFirstFrontInsertsLastFirstNormalInOrder)
{
    struct CASE
    {
        const char* name;
        std::vector<std::pair<ZEVEventType, int>> adds;
        std::vector<ZEVEventType> expected;
    };
    // In the mixed case 2 and 4 are appended to the priority list and 5 goes to its front, giving
    // 5, 2, 4; the normal requests 1 and 3 follow in order of arrival.
    const std::vector<CASE> cases = {
        {"normal then priority", {{1, POPUP_QUEUE_NORMAL}, {2, POPUP_QUEUE_PRIORITY}}, {2, 1}},
        {"two front inserts", {{1, POPUP_QUEUE_PRIORITY_FIRST}, {2, POPUP_QUEUE_PRIORITY_FIRST}}, {2, 1}},
        {"append then front", {{1, POPUP_QUEUE_PRIORITY}, {2, POPUP_QUEUE_PRIORITY_FIRST}}, {2, 1}},
        {"mixed",
         {{1, POPUP_QUEUE_NORMAL},
          {2, POPUP_QUEUE_PRIORITY},
          {3, POPUP_QUEUE_NORMAL},
          {4, POPUP_QUEUE_PRIORITY},
          {5, POPUP_QUEUE_PRIORITY_FIRST}},
         {5, 2, 4, 1, 3}},
    };
    for (const CASE& c : cases)
    {
        PopupQueHandler queue;
        for (const auto& [id, list] : c.adds)
            queue.Add(id, list, 0, 0);
        EXPECT_EQ(Drain(queue), c.expected) << c.name;
    }
}

TEST(PopupQueue, NothingComesOutWhileAPopupRunsThenAllInOrder)
{
    PopupQueHandler queue;
    queue.Add(1, POPUP_QUEUE_NORMAL, 11, 12);
    queue.Add(2, POPUP_QUEUE_NORMAL, 0, 0);
    CModalCounter::SetModalRunning(true);
    // Recognisable values, so that a refused Pop which wrote to its output would be noticed.
    POPUP_REQUEST out{77, 78, 79};
    EXPECT_FALSE(queue.Pop(out));
    // A close waiting for the popup keeps the gate shut as well, until it ends.
    EXPECT_TRUE(CModalCounter::DeferClose());
    EXPECT_FALSE(queue.Pop(out));
    CModalCounter::SetModalRunning(false);
    // The popup has ended but the deferred close has not, so the gate stays shut.
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(out.requestId, 77u); // untouched while refused
    CModalCounter::EndClose();
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out.requestId, 1u);
    EXPECT_EQ(out.arg1, 11);
    EXPECT_EQ(out.arg2, 12);
    EXPECT_EQ(Drain(queue), std::vector<ZEVEventType>{2});
}

TEST(PopupQueue, EmptyQueueLeavesTheOutputAlone)
{
    PopupQueHandler queue;
    POPUP_REQUEST out{5, 6, 7};
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(out.requestId, 5u);
    EXPECT_EQ(out.arg1, 6);
}

TEST(PopupQueue, UnknownListIsReportedQueuesNothingAndFreesThePayload)
{
    PopupQueHandler queue;
    // A valid request is queued first to show that the rejected one does not disturb it.
    queue.Add(1, POPUP_QUEUE_NORMAL, 0, 0);
    ASSERTION_CAPTURE capture;
    // The sanitizer build sees the status leak if nobody frees it.
    queue.Add(ZEV_EVENT_ERROR, 13, reinterpret_cast<intptr_t>(new ZEVSTATUS(3)), 0);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(Drain(queue), std::vector<ZEVEventType>{1});
}

// Nothing is popped, so the queue's destructor has to free both payloads, each as its own type: a
// ZEVSTATUS for the error event and a u16string for the maintenance event.
TEST(PopupQueue, RequestsLeftAtTheEndHaveTheirPayloadsFreed)
{
    PopupQueHandler queue;
    queue.Add(ZEV_EVENT_ERROR, POPUP_QUEUE_NORMAL, reinterpret_cast<intptr_t>(new ZEVSTATUS(3)), 0);
    queue.Add(ZEV_EVENT_SERVER_MAINTENANCE, POPUP_QUEUE_PRIORITY,
              reinterpret_cast<intptr_t>(new std::u16string(u"down")), 0);
    EXPECT_EQ(queue.GetCount(), 2u);
}
