// A few threads that share out runs of many small blocking calls (the stat()s
// of a content listing), so their waits in the kernel overlap. Each index of a
// run is worked on exactly once and writes only its own slot, so what a run
// gives does not depend on how it was shared out.
#pragma once

#include <cstddef>
#include <functional>

namespace backend_detail
{

// Calls work(begin, end) over [0, count) in ranges on the pool's threads and
// the calling thread, and returns when every range is done. A short run, or
// one asked for while another thread's run holds the pool, runs on the
// calling thread alone.
void RunSpread(size_t count, const std::function<void(size_t begin, size_t end)>& work);

} // namespace backend_detail
