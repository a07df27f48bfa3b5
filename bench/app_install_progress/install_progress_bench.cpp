// The install progress page's controller under a burst of 1,000 back-end
// events (progress of several files, each file's step reports): the events
// are fired through the hub from a producer thread, and only the drain on
// this thread, the UI thread's share, is timed. At 1,000 events a second the
// page keeps within a tenth of the UI thread while one event costs less than
// 100 microseconds ("per_event" below).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "backend/zevr_events.h"
#include "pages/install_progress/install_progress_control.h"

namespace
{
constexpr int kEvents = 1000;

// A view that takes every call the page makes and does nothing.
class SILENT_VIEW : public IView
{
public:
    int GetControlId(int index) override { return index + 1; }
    void EndFillList(int) override {}
    void AddListItem(int, const void*) override {}
    void ShowItem(int, bool) override {}
    void EnableItem(int, bool) override {}
    void SetItemText(int, std::u16string) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void SetProgress(int, uint64_t, uint64_t, uintptr_t, const char16_t*, int, int) override {}
    void ShowProgress(int) override {}
    void HideProgress(int) override {}
};

class SILENT_PORT : public INSTALL_PROGRESS_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return key; }
    std::u16string TranslateGridText(const std::u16string& key) override { return key; }
    void EnableMainWindow(bool) override {}
    int64_t StartInstall() override { return int64_t(1) << 40; }
    void MarkVersionFailed(uint32_t) override {}
    bool IsPackageKnown(uint32_t) override { return true; }
    bool IsProxyActive() override { return false; }
};

struct SCRIPT
{
    std::vector<DATA_PROGRESS> progress;
    std::vector<INSTALL_STEP_REPORT> reports;
    std::vector<std::u16string> files;
    SCRIPT()
    {
        progress.reserve(kEvents);
        reports.reserve(kEvents);
        for (int i = 0; i < kEvents / 50; ++i)
            files.push_back(u"map_" + std::u16string(1, char16_t(u'a' + i % 26)) + u".img.filepart");
    }
};

void BM_ProgressPageDrain(benchmark::State& state)
{
    SILENT_PORT port;
    SILENT_VIEW view;
    auto* page = new InstallProgressControl(&view, &port); // the view owns it
    page->RegisterItemIDs();
    page->OnViewCreated();
    page->OnTimer(InstallProgressControl::TIMER_START);

    // Per file: 48 progress events and two step reports.
    SCRIPT script;
    for (int i = 0; i < kEvents; ++i)
    {
        const size_t file = size_t(i / 50);
        if (i % 50 < 48)
        {
            DATA_PROGRESS p;
            p.id = uint32_t(file + 1);
            p.SetOperationText(u"Downloading");
            p.SetFileName(script.files[file].c_str());
            p.curr_completed = UINT64_PAIR::From(uint64_t(i % 50 + 1) << 20);
            p.itemTotal = UINT64_PAIR::From(uint64_t(48) << 20);
            script.progress.push_back(p);
        }
        else
        {
            INSTALL_STEP_REPORT r;
            r.handle = uint32_t(file + 1);
            r.stepCode = i % 50 == 48 ? 4 : 2;
            r.targetKind = 4;
            r.status = ZEVSTATUS_FromTransferResult(0);
            r.current = r.total = UINT64_PAIR::From(uint64_t(48) << 20);
            r.name = WSTRING(u"Region");
            script.reports.push_back(r);
        }
    }

    double drained = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::thread producer(
            [&]
            {
                size_t p = 0, r = 0;
                for (int i = 0; i < kEvents; ++i)
                {
                    if (i % 50 < 48)
                    {
                        DATA_PROGRESS& record = script.progress[p++];
                        ZEVR_FireEvent2(nullptr, ZEV_EVENT_DOWNLOAD_PROGRESS, intptr_t(record.id),
                                        uintptr_t(&record));
                    }
                    else
                    {
                        ZEVR_FireEvent2(nullptr, ZEV_EVENT_INSTALL_ERROR, intptr_t(&script.reports[r++]), 0);
                    }
                }
            });
        producer.join();
        state.ResumeTiming();
        page->ProcessEvents();
        drained += kEvents;
    }
    state.counters["per_event"] =
        benchmark::Counter(drained, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgressPageDrain)->Unit(benchmark::kMicrosecond);

} // namespace
