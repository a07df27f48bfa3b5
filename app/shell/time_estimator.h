// TimeEstimator: the seconds a long operation still needs, from its recent
// progress: at most one sample per 2 s, none older than 22 s, the rate taken
// over a reference pair renewed at most every 10 s.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class TimeEstimator
{
public:
    // Milliseconds of a monotonic counter; the tick counter by default.
    using CLOCK = uint32_t (*)();

    explicit TimeEstimator(CLOCK clock = nullptr);
    virtual ~TimeEstimator();
    TimeEstimator(const TimeEstimator&) = delete;
    TimeEstimator& operator=(const TimeEstimator&) = delete;

    // A report with total <= 0 carries no share done and is ignored.
    void AddProgress(int64_t done, int64_t total);
    // Seconds still needed, or -1 when no estimate can be made.
    int GetRemainingSeconds();
    void Reset();
    // "(h:mm:ss)", "(0:00:00)" without an estimate.
    std::u16string FormatRemaining();

private:
    struct SAMPLE
    {
        uint32_t tick;
        double fraction; // -1: unset
    };
    uint32_t Now() const;

    CLOCK mClock;
    std::recursive_mutex mLock;
    std::deque<SAMPLE> mSamples;
    SAMPLE mOlder;
    SAMPLE mNewer;
};
