// PROCESS: one child or found process. Started from an argument vector with
// posix_spawn (never through a shell), found through /proc, terminated with
// signals only when it runs as the same user and is still the process that
// was started or found (same id and start time).
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/functor.h"
#include "baselib/path.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <thread>
#include <vector>

class REACTOR;

class PROCESS
{
public:
    enum RESULT
    {
        DONE = 0,
        ALREADY_STARTED = 1,
        NO_PROCESS = 2,
        NOT_FOUND = 3, // file or path not found, or access denied
        NO_MEMORY = 4,
        NOT_EXECUTABLE = 5,
        BAD_NAME = 6,
        FAILED = 7
    };

    // arguments are split like a command line (blanks separate, double quotes
    // group, \" is a quote) into the argument vector; nothing interprets them.
    // With useShell a file that is not executable is opened with the desktop's
    // opener ("xdg-open") instead.
    PROCESS(bool useShell, const WSTRING& program, const PATH& directory, const WSTRING& arguments,
            int startMinimized = 0);
    ~PROCESS();
    PROCESS(const PROCESS&) = delete;
    PROCESS& operator=(const PROCESS&) = delete;

    // bSynchron is not offered: true reports "!bSynchron" and starts without waiting.
    int Start(bool bSynchron = false);
    bool IsRunning() const;
    // SIGTERM, then SIGKILL after a grace time; waits for the end.
    int Terminate();
    // The handler runs on a watcher thread of its own when the process ends;
    // the reactor argument marks the caller's intent and must be given.
    void SetTerminationHandler(REACTOR* reactor, FUNCTOR_BASE* handler);
    bool operator==(const PROCESS& other) const;

    pid_t GetProcessId() const { return mProcessId; }

    // The folder from which process id mapped a file named moduleName, or empty.
    static WSTRING FindModule(pid_t processId, const WSTRING& moduleName, const PATH& folder);
    // Processes of this user whose executable is called name (ignoring case);
    // with a folder only those that mapped it from that folder.
    static PROCESS* FindProcess(const WSTRING& name, const PATH& folder);
    static void FindProcesses(const WSTRING& name, const PATH& folder, std::vector<PROCESS*>& list);

    // The argument splitter Start uses.
    static std::vector<CSTRING> SplitArguments(const WSTRING& arguments);

private:
    bool IsSameProcess() const;
    void StartWatch();
    void StopWatch();
    void Attach(pid_t pid);

    bool mUseShell;
    WSTRING mProgram;
    PATH mDirectory;
    WSTRING mArguments;
    int mStartMinimized;
    pid_t mProcessId = 0;
    uint64_t mStartTime = 0; // clock ticks after boot, from /proc/<pid>/stat
    bool mIsChild = false;
    mutable std::atomic<bool> mReaped{false};
    mutable int mExitStatus = 0;
    std::unique_ptr<FUNCTOR_BASE> mTerminationHandler;
    REACTOR* mTerminationHandlerThread = nullptr;
    std::thread mWatcher;
    int mStopFd = -1;
};
