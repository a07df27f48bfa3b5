// A pair of fences for a hot path that runs often and a cold path that runs
// rarely: the light one costs the hot path nothing but a compiler barrier, the
// heavy one makes every running thread of the process pass a full barrier
// (membarrier). Together they order like two full fences: of a store before a
// light fence and a load after a heavy fence (or the other way round), at least
// one side sees the other's store. Where the kernel lacks the call, both are
// full fences.
#pragma once

#include <atomic>

namespace backend_detail
{

// True when the heavy fence is the kernel's (set once, as the program loads).
bool AsymmetricFencesAvailable();

inline void LightFence(bool asymmetric)
{
    if (asymmetric)
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

void HeavyFence(bool asymmetric);

} // namespace backend_detail
