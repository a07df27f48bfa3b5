/*
 * Picks the runtime folder from a fixed order of candidates, then exports it and makes it the
 * working folder. UseRuntimeFolder gathers the inputs from the process and FindRuntimeFolder
 * decides, the first match winning. A folder named by the environment is taken as it stands; the
 * others must hold the default skin file.
 */
#include "program/runtime_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef QUORVEX_BUILD_RUNTIME_DIR
#define QUORVEX_BUILD_RUNTIME_DIR ""
#endif

namespace fs = std::filesystem;

namespace
{

// A runtime folder holds the default skin (what the start itself looks for).
bool HoldsConfiguration(const fs::path& folder)
{
    // With an error code passed, a path that cannot be examined counts as no match instead of
    // throwing.
    std::error_code error;
    return !folder.empty() && fs::is_regular_file(folder / "skin" / "defaultskin.json", error);
}

} // namespace

std::string FindRuntimeFolder(const std::string& executable, const std::string& current,
                              const std::string& buildRuntime)
{
    const char* named = std::getenv("QUORVEX_RUNTIME_DIR");
    if (named != nullptr && named[0] != '\0')
        return named;
    std::error_code error;
    if (!executable.empty())
    {
        // For /opt/q/bin/app this gives /opt/q/share/quorvex; weakly_canonical resolves the ".."
        // even when the folder does not exist.
        const fs::path installed =
            fs::weakly_canonical(fs::path(executable).parent_path() / ".." / "share" / "quorvex", error);
        if (!error && HoldsConfiguration(installed))
            return installed.string();
    }
    if (HoldsConfiguration(current))
        return current;
    if (HoldsConfiguration(buildRuntime))
        return buildRuntime;
    return {};
}

void UseRuntimeFolder()
{
    std::error_code error;
    // On failure the path is empty, which skips the installed candidate.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path current = fs::current_path(error);
    const std::string folder =
        FindRuntimeFolder(executable.string(), current.string(), QUORVEX_BUILD_RUNTIME_DIR);
    if (folder.empty())
        return;
    ::setenv("QUORVEX_RUNTIME_DIR", folder.c_str(), 1);
    // The start reads its configuration from the folder it works in.
    if (::chdir(folder.c_str()) != 0)
        return;
}
