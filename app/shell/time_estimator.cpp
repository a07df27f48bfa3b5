/*
 * Estimates the remaining time from progress samples at least two seconds apart. AddProgress
 * collects them, and GetRemainingSeconds takes the rate between an older and a newer one. That
 * pair is kept for a while, so the estimate counts down steadily between renewals.
 */
#include "shell/time_estimator.h"

#include <cmath>

#include "baselib/text/format.h"
#include "baselib/thread/ticks.h"

namespace
{
constexpr uint32_t kSampleSpacing = 2000;
constexpr uint32_t kForgetAfter = 22000;
constexpr uint32_t kRenewAfter = 10000;
constexpr size_t kMaxSamples = 11;
constexpr double kMaxSeconds = 2592000.0; // 30 days
} // namespace

TimeEstimator::TimeEstimator(CLOCK clock) : mClock(clock)
{
    // A fraction of -1 means that no pair is chosen yet.
    mOlder = mNewer = {Now(), -1.0};
}

TimeEstimator::~TimeEstimator() = default;

uint32_t TimeEstimator::Now() const
{
    return mClock != nullptr ? mClock() : THREAD::GetTickCount();
}

void TimeEstimator::AddProgress(int64_t done, int64_t total)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // A total of 0 would make the share NaN or infinite, and every estimate after it.
    if (total <= 0)
        return;
    SAMPLE sample{Now(), double(done) / double(total)};
    // Tick differences are unsigned, so a counter that wraps keeps its spacing.
    if (!mSamples.empty() && sample.tick - mSamples.back().tick < kSampleSpacing)
        return;
    if (mSamples.size() >= kMaxSamples)
        mSamples.pop_front();
    mSamples.push_back(sample);
}

int TimeEstimator::GetRemainingSeconds()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    const uint32_t now = Now();
    while (!mSamples.empty() && now - mSamples.front().tick > kForgetAfter)
        mSamples.pop_front();
    if (mSamples.size() < 2)
        return -1;
    // The pair is renewed only when the latest sample is over 10 seconds newer than mNewer.
    if (mNewer.fraction < 0 || mSamples.back().tick - mNewer.tick > kRenewAfter)
    {
        mNewer = mSamples.back();
        mOlder = mSamples.front();
    }
    const uint32_t span = mNewer.tick - mOlder.tick;
    if (span == 0 || span > kForgetAfter * 2)
        return -1;
    const double rate = (mNewer.fraction - mOlder.fraction) / double(span);
    // Shares 0.2 and 0.4 taken 10000 ms apart give 0.00002 per ms, so 0.6 needs 30 seconds; asked
    // 4 seconds after the newer sample, the answer is 26.
    const double estimate = ((1.0 - mNewer.fraction) / rate) / 1000.0 - double(now - mNewer.tick) / 1000.0;
    // No progress between the samples gives infinity or NaN, which the negated test catches; the
    // limit also keeps the value within int.
    if (!(estimate <= kMaxSeconds))
        return -1; // also NaN
    if (estimate < 0)
        return 0;
    return int(estimate);
}

void TimeEstimator::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mSamples.clear();
    mOlder = mNewer = {Now(), -1.0};
}

std::u16string TimeEstimator::FormatRemaining()
{
    const int s = GetRemainingSeconds();
    // Unknown (-1) and finished (0) look the same; 3725 gives (1:02:05).
    if (s < 1)
        return u"(0:00:00)";
    return FormatToStd(u"(%d:%02d:%02d)", s / 3600, (s % 3600) / 60, s % 60);
}
