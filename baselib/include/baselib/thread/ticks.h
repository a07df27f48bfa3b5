// Milliseconds since boot and the kernel's thread identifier, the two clock and
// identity values the base library's runtime services are written in.
#pragma once

#include <cstdint>

namespace THREAD
{

// Milliseconds since boot (CLOCK_MONOTONIC), wrapping at 2^32 like the platform's tick count.
uint32_t GetTickCount();

// The calling thread's kernel identifier (never 0).
uint32_t GetCurrentThreadId();

} // namespace THREAD
