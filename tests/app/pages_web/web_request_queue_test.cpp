// The shop view's request queue without a window: pages that are only shown
// give way to later requests while unsent, requests that may change something
// at the service keep their order and hold the next one back until their page
// completed (or the hold ran out), and numbering goes on from the counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/web/web_request_queue.h"

namespace
{
// A request named by one letter: lower case only shown, upper case one that must reach the service.
WEB_REQUEST* Request(char name, bool local = false)
{
    auto* request = new WEB_REQUEST;
    request->m_url = WSTRING(std::u16string(1, char16_t(name)).c_str());
    request->m_shownOnly = name >= 'a' && name <= 'z';
    request->m_local = local;
    return request;
}

char Name(const WEB_REQUEST* request)
{
    return request != nullptr ? char(request->m_url.c_str()[0]) : '-';
}

// Sends what the queue lets leave, each page completing before the next send; the names in send order.
std::string SendAll(CWebRequestQueue& queue, int& counter)
{
    std::string sent;
    while (WEB_REQUEST* request = queue.Next(counter, 0))
    {
        sent += Name(request);
        const int id = request->m_executionId;
        EXPECT_EQ(id, counter);
        EXPECT_NE(queue.Complete(id), nullptr);
    }
    return sent;
}
} // namespace

TEST(WebRequestQueue, ShownPagesGiveWayAndOthersKeepTheirOrder)
{
    const struct
    {
        const char* queued;
        const char* sent;
    } cases[] = {
        {"", ""},
        {"abc", "c"},     // three pages at once: only the last is seen
        {"aLb", "Lb"},    // a page before the logout gives way to it, the one after it stays
        {"LM", "LM"},     // two that change something both leave, in their order
        {"aLbMc", "LMc"},
        {"Lab", "Lb"},
    };
    int counter = 40;
    for (const auto& c : cases)
    {
        CWebRequestQueue queue;
        for (const char* name = c.queued; *name != 0; ++name)
            queue.Add(Request(*name));
        const int before = counter;
        EXPECT_EQ(SendAll(queue, counter), c.sent) << c.queued;
        EXPECT_EQ(counter - before, int(std::string(c.sent).size())) << c.queued;
        EXPECT_EQ(queue.GetCount(), 0u) << c.queued;
    }
    // A local page gives way too, whatever its other flag says; null is no request.
    CWebRequestQueue queue;
    queue.Add(Request('X', true));
    queue.Add(nullptr);
    queue.Add(Request('b'));
    EXPECT_EQ(SendAll(queue, counter), "b");
}

TEST(WebRequestQueue, OneThatMustReachTheServiceHoldsTheNextUntilItsPageOrTheHoldEnds)
{
    CWebRequestQueue queue;
    int counter = 0;
    // A page that is only shown holds nothing: the next leaves at once, and the sent one leaves the queue.
    queue.Add(Request('a'));
    EXPECT_EQ(Name(queue.Next(counter, 1000)), 'a');
    queue.Add(Request('L'));
    queue.Add(Request('b'));
    WEB_REQUEST* logout = queue.Next(counter, 1000);
    ASSERT_EQ(Name(logout), 'L');
    EXPECT_EQ(logout->m_executionId, 2);
    EXPECT_EQ(queue.GetCount(), 2u);
    // Its page has not completed: nothing leaves, and the earlier page's late report changes nothing.
    EXPECT_FALSE(queue.CanSend(1100));
    EXPECT_EQ(queue.Complete(1), nullptr);
    EXPECT_EQ(queue.Next(counter, 1100), nullptr);
    EXPECT_EQ(Name(queue.Complete(2).get()), 'L');
    EXPECT_TRUE(queue.CanSend(1100));
    EXPECT_EQ(Name(queue.Next(counter, 1100)), 'b');

    // Its page came back under another address (a redirect that dropped the number): the next may leave.
    queue.Add(Request('M'));
    queue.Add(Request('c'));
    EXPECT_EQ(Name(queue.Next(counter, 1200)), 'M');
    EXPECT_EQ(queue.Next(counter, 1200), nullptr);
    EXPECT_EQ(queue.Complete(0), nullptr);
    EXPECT_EQ(Name(queue.Next(counter, 1200)), 'c');

    // A service that never answers: the hold ends after its time, across the tick counter's wrap.
    const uint32_t sent = 0xFFFFFFFFu - 100;
    queue.Add(Request('N'));
    queue.Add(Request('d'));
    EXPECT_EQ(Name(queue.Next(counter, sent)), 'N');
    EXPECT_TRUE(queue.IsHolding(sent + CWebRequestQueue::kHoldMs - 1));
    EXPECT_EQ(queue.Next(counter, sent + CWebRequestQueue::kHoldMs - 1), nullptr);
    EXPECT_EQ(Name(queue.Next(counter, sent + CWebRequestQueue::kHoldMs)), 'd');
    // The abandoned one left the queue; its late page completes nothing.
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.Complete(6), nullptr);
    EXPECT_EQ(counter, 7);
}
