#include "asymmetric_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace backend_detail
{
namespace
{

long Membarrier(int command)
{
    return ::syscall(__NR_membarrier, command, 0, 0);
}

} // namespace

bool AsymmetricFencesAvailable()
{
    static const bool available = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return available;
}

namespace
{

// The kernel makes the registration wait a grace period once the process runs
// several threads, and answers at once while it runs one (the program's start
// lost 10-20 ms at its first subscription): it is made as the program loads.
[[maybe_unused]] const bool g_registeredAtLoad = AsymmetricFencesAvailable();

} // namespace

void HeavyFence(bool asymmetric)
{
    if (!asymmetric || Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace backend_detail
