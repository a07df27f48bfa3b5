/*
 * Drives sockets through closing, failure and deletion on a network thread that the test itself
 * pumps. Sockets, listeners and handlers append to one shared event list, and the tests compare
 * that list to fix the order of callbacks. A socket is freed while the thread is pumped, so it can
 * be inspected after Close but not after Pump. The last test covers the lifetime of the network
 * globals instance.
 */
#include "baselib/network/socket_base.h"

#include "baselib/debugtools/assert.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// A network thread run by the test itself: events and queued calls are served
// when the test pumps.
class TEST_THREAD : public NETWORK_THREAD
{
public:
    bool IsInThread() const override { return true; }
    EVENT_REACTOR& GetEventReactor() override { return mReactor; }
    void Post(std::function<void()> call) override { mCalls.push_back(std::move(call)); }
    // Reactor events are served first, until none are registered or a pass reports nothing
    // handled; the queued calls follow.
    void Pump()
    {
        while (mReactor.GetCount() > 0 && mReactor.HandleEvents(0))
        {
        }
        while (!mCalls.empty())
        {
            // The call is taken off the queue before it runs, so it may post another, which this
            // same loop then serves.
            auto call = std::move(mCalls.front());
            mCalls.pop_front();
            call();
        }
    }

private:
    EVENT_REACTOR mReactor;
    std::deque<std::function<void()>> mCalls;
};

// Shared by the tests in this process, so a test that compares it clears it first.
std::vector<std::string> g_Events;

class TEST_SOCKET : public SOCKET_BASE
{
public:
    using SOCKET_BASE::SOCKET_BASE;
    ~TEST_SOCKET() override { g_Events.push_back("deleted"); }

protected:
    void OnPreDelete() override { g_Events.push_back("pre-delete"); }
    unsigned GetIdentifier() const override { return 0x51; }
};

class TEST_LISTENER : public SOCKET_LISTENER
{
public:
    explicit TEST_LISTENER(std::string name) : mName(std::move(name)) {}
    void OnSocketClosing(SOCKET_BASE*) override { g_Events.push_back("closing " + mName); }

private:
    std::string mName;
};

class TEST_HANDLER : public SOCKET_HANDLER
{
public:
    void Notify() override { g_Events.push_back("notified"); }
};
} // namespace

TEST(SocketBaseTest, CloseRunsOnceThenDeletesOnTheThread)
{
    g_Events.clear();
    TEST_THREAD thread;
    auto* socket = new TEST_SOCKET(&thread);
    socket->AddListener(new TEST_LISTENER("a"));
    socket->Close();
    socket->Close();
    socket->OnNetworkFailure("read", 104, CSTRING("reset"));
    EXPECT_EQ(socket->GetError().code, 9); // a failure after a close is not recorded
    thread.Pump();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"closing a", "pre-delete", "deleted"}));
}

TEST(SocketBaseTest, FirstFailureIsRecordedAndListenersMove)
{
    g_Events.clear();
    TEST_THREAD thread;
    auto* first = new TEST_SOCKET(&thread);
    auto* second = new TEST_SOCKET(&thread);
    first->AddListener(new TEST_LISTENER("x"));
    second->AddListener(new TEST_LISTENER("y"));
    // The moved listener goes ahead of the one already there: x is told before y although y was
    // added to second directly. first then closes without a "closing" entry.
    first->GiveListenersTo(*second);
    first->SetFirstPending();
    first->SetFirstHandler(new TEST_HANDLER);
    first->OnNetworkFailure("connect", 111, CSTRING("refused"));
    first->OnNetworkFailure("read", 104, CSTRING("reset"));
    EXPECT_EQ(first->GetError().code, 111);
    EXPECT_STREQ(first->GetError().place.c_str(), "connect");
    second->Close();
    thread.Pump();
    // The failure alone closes first, with no call to Close. Both sockets finish their closing
    // work before either is deleted.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"notified", "pre-delete", "closing x", "closing y",
                                                  "pre-delete", "deleted", "deleted"}));
}

TEST(SocketBaseTest, NetworkGlobalsInstance)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(NETWORK_GLOBALS::GetInstance(), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
    {
        // The instance is available exactly as long as this object lives: construction publishes
        // it and destruction withdraws it.
        NETWORK_GLOBALS globals;
        EXPECT_EQ(NETWORK_GLOBALS::GetInstance(), &globals);
    }
    EXPECT_EQ(NETWORK_GLOBALS::GetInstance(), nullptr);
}
