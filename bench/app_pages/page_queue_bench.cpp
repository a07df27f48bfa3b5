// 100,000 events to pages, three ways: through the hub into the page
// controllers' queues and drained on this thread; through a plain locked
// std::deque per receiver; and as direct calls. Ten receivers each time.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "backend/zevr_events.h"
#include "pages/framework/page_control.h"

namespace
{
// Compares the cost of bringing 100,000 events to ten receivers: through the event hub and each
// page's own queue, through a locked deque per receiver, and by plain calls. The queued variants
// first put in the whole burst and then drain one receiver after another on the same thread, with
// both halves timed. The handlers do little more than add the parameter to a sum, so the
// difference lies mainly in the delivery.
constexpr int kEvents = 100000;
constexpr int kPages = 10;

class COUNTING_PAGE : public CPageControl
{
public:
    COUNTING_PAGE() : CPageControl(nullptr) {}
    void OnRefresh(intptr_t p1) override { sum += p1; }
    void OnInstallProgress(intptr_t p1, DATA_PROGRESS* progress) override
    {
        sum += p1;
        // The record handed over is the page's own copy and belongs to the handler from here on.
        // Without the delete, one iteration would leave 1,000,000 records behind: 100,000 events
        // times ten pages.
        delete progress;
    }
    intptr_t sum = 0;
};

void BM_PageQueue(benchmark::State& state)
{
    std::vector<std::unique_ptr<COUNTING_PAGE>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(std::make_unique<COUNTING_PAGE>());
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_REFRESH, i, 0);
        for (auto& page : pages)
            page->ProcessEvents();
    }
    benchmark::DoNotOptimize(pages[0]->sum);
    // Counts events fired, not deliveries: each one goes to ten pages, so the handlers run
    // 1,000,000 times per iteration.
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PageQueue)->Unit(benchmark::kMillisecond);

// The same with a progress record that every page copies.
void BM_PageQueueWithPayload(benchmark::State& state)
{
    std::vector<std::unique_ptr<COUNTING_PAGE>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(std::make_unique<COUNTING_PAGE>());
    DATA_PROGRESS progress;
    progress.SetOperationText(u"Installing");
    progress.SetFileName(u"europe.zip");
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_INSTALL_PROGRESS, i, uintptr_t(&progress));
        for (auto& page : pages)
            page->ProcessEvents();
    }
    benchmark::DoNotOptimize(pages[0]->sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PageQueueWithPayload)->Unit(benchmark::kMillisecond);

struct RECEIVER
{
    virtual ~RECEIVER() = default;
    virtual void OnRefresh(intptr_t p1) { sum += p1; }
    intptr_t sum = 0;
};

// Each receiver has its own lock, held for every access to its queue. The mutex makes the type
// immovable, so the vector has to hold it through unique_ptr.
struct LOCKED_DEQUE_RECEIVER : RECEIVER
{
    std::mutex lock;
    std::deque<PAGE_EVENT> queue;
};

void BM_LockedDeque(benchmark::State& state)
{
    std::vector<std::unique_ptr<LOCKED_DEQUE_RECEIVER>> receivers;
    for (int i = 0; i < kPages; ++i)
        receivers.push_back(std::make_unique<LOCKED_DEQUE_RECEIVER>());
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            for (auto& r : receivers)
            {
                std::lock_guard<std::mutex> hold(r->lock);
                r->queue.push_back(PAGE_EVENT{ZEV_EVENT_REFRESH, i, 0});
            }
        }
        for (auto& r : receivers)
        {
            for (;;)
            {
                PAGE_EVENT event;
                {
                    std::lock_guard<std::mutex> hold(r->lock);
                    // Leaves the drain loop, not just the inner block, and the guard frees the
                    // lock on the way out.
                    if (r->queue.empty())
                        break;
                    // Copied out before pop_front destroys the element, so the handler can run
                    // after the lock is released.
                    event = r->queue.front();
                    r->queue.pop_front();
                }
                r->OnRefresh(event.param1);
            }
        }
    }
    benchmark::DoNotOptimize(receivers[0]->sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_LockedDeque)->Unit(benchmark::kMillisecond);

void BM_DirectCall(benchmark::State& state)
{
    std::vector<std::unique_ptr<RECEIVER>> receivers;
    for (int i = 0; i < kPages; ++i)
        receivers.push_back(std::make_unique<RECEIVER>());
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            for (auto& r : receivers)
                r->OnRefresh(i);
        }
    }
    benchmark::DoNotOptimize(receivers[0]->sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kMillisecond);
} // namespace
