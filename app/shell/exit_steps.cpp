/*
 * Keeps a list of release and join callbacks by owner and runs them in the order the owners were
 * first set. The list has no lock.
 */
#include "shell/exit_steps.h"

#include <utility>
#include <vector>

namespace
{
struct EXIT_STEPS
{
    std::string owner;
    std::function<void()> release;
    std::function<void()> join;
};

std::vector<EXIT_STEPS>& Steps()
{
    // Built on the first call, so it is ready however early an owner registers.
    static std::vector<EXIT_STEPS> steps;
    return steps;
}
} // namespace

void SetExitSteps(const std::string& owner, std::function<void()> release, std::function<void()> join)
{
    for (EXIT_STEPS& steps : Steps())
    {
        if (steps.owner == owner)
        {
            // The owner keeps its place in the order.
            steps.release = std::move(release);
            steps.join = std::move(join);
            return;
        }
    }
    Steps().push_back({owner, std::move(release), std::move(join)});
}

void RunExitReleaseSteps()
{
    // A step must not add an owner: growing the vector would invalidate this loop.
    for (const EXIT_STEPS& steps : Steps())
        if (steps.release)
            steps.release();
}

void RunExitJoinSteps()
{
    for (const EXIT_STEPS& steps : Steps())
        if (steps.join)
            steps.join();
}
