// What the crash log and the stdio-like set share: where output is redirected
// and the configured log file.
#pragma once

#include <atomic>

#include "baselib/debugtools/crash_log.h"

namespace crash_log_detail
{
extern std::atomic<DEBUGTOOLS::OUTPUT_REDIRECT> g_Redirect;
extern char g_ConfiguredPath[4096];
} // namespace crash_log_detail
