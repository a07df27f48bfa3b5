/*
 * Starts programs through posix_spawn, or finds running ones by scanning /proc, and tracks each by
 * its pid together with its start time, so that a reused pid is not taken for the same process.
 * Start and FindProcesses both end in Attach, which records that pair for the later checks in
 * IsSameProcess. If a termination handler is set, a watcher thread waits for the process to end or
 * for StopWatch to wake it. As long as that thread is joinable it alone reaps a child; otherwise
 * IsRunning does.
 */
#include "baselib/platform/process.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/wide_case.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::string ToUtf8(const WSTRING& text)
{
    const CSTRING narrow = WideToUtf8(text);
    return std::string(narrow.c_str(), narrow.length());
}

bool EqualNoCase(const WSTRING& a, const WSTRING& b)
{
    // Compares unit by unit, so strings of different length never match.
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (ToLowerWide(a.c_str()[i]) != ToLowerWide(b.c_str()[i]))
            return false;
    return true;
}

std::string Joined(const PATH& directory, const WSTRING& program)
{
    // Without a directory the bare name is used. Since posix_spawn does no PATH search, "tool"
    // then means a file in the current directory.
    if (directory.IsEmpty())
        return ToUtf8(program);
    return ToUtf8((directory / program).GetWString());
}

int MapError(int error)
{
    // Missing rights are reported like a missing file, and an errno value not listed here becomes
    // FAILED.
    switch (error)
    {
    case 0:
        return PROCESS::DONE;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
        return PROCESS::NOT_FOUND;
    case ENOMEM:
        return PROCESS::NO_MEMORY;
    case ENOEXEC:
    case ELIBBAD:
        return PROCESS::NOT_EXECUTABLE;
    case ENAMETOOLONG:
    case EINVAL:
        return PROCESS::BAD_NAME;
    default:
        return PROCESS::FAILED;
    }
}

// Field 22 of /proc/<pid>/stat (after the parenthesised name), 0 when unreadable.
uint64_t StartTimeOf(pid_t pid, char* state = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The name may itself contain parentheses, so the last one is taken: in "12 (a) b) S 1" the
    // state is the S after the second one.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    const char* p = line.c_str() + close + 2;
    if (state)
        *state = *p;
    // Begins at the state, which is field 3. Each space moves on one field, and the loop ends on
    // the first character of field 22.
    for (int field = 3; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    return std::strtoull(p, nullptr, 10);
}

uid_t OwnerOf(pid_t pid)
{
    struct stat info
    {
    };
    // A process that has vanished gives an id that differs from our own, so callers treat it as
    // not ours.
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0)
        return static_cast<uid_t>(-1);
    return info.st_uid;
}

WSTRING ExecutableName(pid_t pid)
{
    char target[4096];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t n =
        ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0)
    {
        target[n] = 0;
        const char* slash = std::strrchr(target, '/');
        return Utf8ToWide(CSTRING(slash ? slash + 1 : target));
    }
    // Used when the link cannot be read. The kernel keeps at most 15 characters of the name here.
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    std::getline(in, comm);
    return Utf8ToWide(CSTRING(comm.c_str()));
}

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
} // namespace

// Starts nothing yet; a process is taken on by Start or Attach.
PROCESS::PROCESS(bool useShell, const WSTRING& program, const PATH& directory, const WSTRING& arguments,
                 int startMinimized)
    : mUseShell(useShell), mProgram(program), mDirectory(PATH(directory).Normalize()), mArguments(arguments),
      mStartMinimized(startMinimized)
{
}

PROCESS::~PROCESS()
{
    StopWatch();
}

// Splits at spaces and tabs outside quotes. The text a "b c" \"d gives three arguments: a, then b
// c, then "d. A backslash is literal unless a quote follows it, and an unclosed quote runs to the
// end of the text.
std::vector<CSTRING> PROCESS::SplitArguments(const WSTRING& arguments)
{
    std::vector<CSTRING> result;
    const std::string text = ToUtf8(arguments);
    std::string current;
    // any tells an empty quoted argument, which is kept, from a mere run of spaces, which adds
    // nothing.
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"')
        {
            current += '"';
            any = true;
            ++i;
        }
        else if (c == '"')
        {
            inQuotes = !inQuotes;
            any = true;
        }
        else if ((c == ' ' || c == '\t') && !inQuotes)
        {
            if (any)
                result.emplace_back(current.c_str(), static_cast<int>(current.size()));
            current.clear();
            any = false;
        }
        else
        {
            current += c;
            any = true;
        }
    }
    if (any)
        result.emplace_back(current.c_str(), static_cast<int>(current.size()));
    return result;
}

int PROCESS::Start(bool bSynchron)
{
    ASSERT(!bSynchron);
    if (mProcessId != 0)
        return ALREADY_STARTED;
    const std::string path = Joined(mDirectory, mProgram);
    if (path.empty())
        return NOT_FOUND;

    std::vector<std::string> argv;
    // The desktop opener is used only for a path that cannot be executed, such as a document. It
    // gets the path alone, without mArguments.
    const bool viaOpener = mUseShell && ::access(path.c_str(), X_OK) != 0;
    if (viaOpener)
        argv.push_back("xdg-open");
    argv.push_back(path);
    if (!viaOpener)
        for (const CSTRING& argument : SplitArguments(mArguments))
            argv.emplace_back(argument.c_str(), argument.length());
    // These point into the strings of argv, which must therefore stay unchanged until the spawn
    // call. The list has to end with a null pointer.
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string directory = ToUtf8(mDirectory.GetWString());
    // The directory changes in the child only; ours stays as it is.
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    // The opener is searched for in PATH, while the program is taken exactly from its path. Both
    // calls return the error number instead of setting errno.
    const int error = viaOpener
                          ? posix_spawnp(&pid, "xdg-open", &actions, nullptr, pointers.data(), environ)
                          : posix_spawn(&pid, path.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return MapError(error);
    // Set before the watcher starts, because the watcher reads it to decide whether to reap.
    mIsChild = true;
    Attach(pid);
    if (mTerminationHandler)
    {
        ASSERT(mTerminationHandlerThread);
        StartWatch();
    }
    return DONE;
}

void PROCESS::Attach(pid_t pid)
{
    mProcessId = pid;
    // An unreadable start time is stored as 0, which IsSameProcess never accepts.
    mStartTime = StartTimeOf(pid);
    mReaped = false;
}

bool PROCESS::IsSameProcess() const
{
    if (mProcessId == 0 || mReaped)
        return false;
    char state = 0;
    const uint64_t start = StartTimeOf(mProcessId, &state);
    // The test against 0 keeps two failed reads from counting as a match. Z and X are processes
    // that have ended but still have an entry.
    return start != 0 && start == mStartTime && state != 'Z' && state != 'X';
}

bool PROCESS::IsRunning() const
{
    if (mProcessId == 0 || mReaped)
        return false;
    // A waitpid here while the watcher runs could take the exit status away from it.
    if (mIsChild && !mWatcher.joinable())
    {
        int status = 0;
        const pid_t done = ::waitpid(mProcessId, &status, WNOHANG);
        if (done == mProcessId)
        {
            mExitStatus = status;
            mReaped = true;
            return false;
        }
    }
    return IsSameProcess();
}

int PROCESS::Terminate()
{
    if (mProcessId == 0)
        return NO_PROCESS;
    // Only our own user's process, and only the one we started or found.
    if (OwnerOf(mProcessId) != ::getuid() || !IsSameProcess())
    {
        // A start time that differs, or reads as 0, means that our process has gone, so there is
        // nothing left to terminate.
        if (mReaped || StartTimeOf(mProcessId) != mStartTime)
        {
            StopWatch();
            mProcessId = 0;
            return DONE; // it has ended already
        }
        DebugLog({"timezone", 3, __FILE__}, "Cannot terminate process (%d)", EPERM);
        return FAILED;
    }
    if (::kill(mProcessId, SIGTERM) != 0)
    {
        DebugLog({"timezone", 3, __FILE__}, "Cannot terminate process (%d)", errno);
        return FAILED;
    }
    // SIGTERM gets three seconds to work before SIGKILL follows. For a child without a watcher,
    // the IsRunning calls in these loops also reap it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (IsRunning())
        ::kill(mProcessId, SIGKILL);
    // Has no deadline, since SIGKILL cannot be caught or ignored.
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopWatch();
    mTerminationHandler.reset();
    mTerminationHandlerThread = nullptr;
    mProcessId = 0;
    mStartTime = 0;
    return DONE;
}

void PROCESS::SetTerminationHandler(REACTOR* reactor, FUNCTOR_BASE* handler)
{
    // The old watcher uses the old handler, so it is stopped before the handler is replaced.
    StopWatch();
    mTerminationHandler.reset(handler);
    mTerminationHandlerThread = reactor;
    // With no process yet, the watch is left to Start.
    if (handler && mProcessId != 0)
    {
        ASSERT(mTerminationHandlerThread);
        StartWatch();
    }
}

void PROCESS::StartWatch()
{
    // A pidfd becomes readable when its process ends, even if that is not our child, which waitpid
    // could not wait for. Without one there is no watcher, and IsRunning goes on reaping.
    const int pidfd = PidfdOpen(mProcessId);
    if (pidfd < 0)
        return;
    // Without its stop event the watcher could never be told to end, and
    // StopWatch would wait for it forever.
    mStopFd = ::eventfd(0, EFD_CLOEXEC);
    if (mStopFd < 0)
    {
        ::close(pidfd);
        return;
    }
    mWatcher = std::thread(
        [this, pidfd]
        {
            pollfd fds[2] = {{pidfd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR)
            {
            }
            // If both descriptors are ready, the end of the process wins, so the handler can still
            // be called while StopWatch is waiting.
            const bool ended = fds[0].revents != 0;
            ::close(pidfd);
            if (!ended)
                return;
            if (mIsChild)
            {
                int status = 0;
                if (::waitpid(mProcessId, &status, 0) == mProcessId)
                    mExitStatus = status;
            }
            // Set for processes that are not our children too: from here on the pid counts as
            // gone.
            mReaped = true;
            if (ASSERT(mTerminationHandler))
                mTerminationHandler->Call();
        });
}

void PROCESS::StopWatch()
{
    if (mWatcher.joinable())
    {
        const uint64_t one = 1;
        // Makes the event readable, which wakes the poll in the watcher.
        if (::write(mStopFd, &one, sizeof one) < 0)
        {
        }
        // A handler may lead back here on the watcher thread itself, and a thread cannot join
        // itself.
        if (mWatcher.get_id() == std::this_thread::get_id())
            mWatcher.detach();
        else
            mWatcher.join();
    }
    if (mStopFd >= 0)
        ::close(mStopFd);
    mStopFd = -1;
}

// A process that has ended equals nothing, not even itself.
bool PROCESS::operator==(const PROCESS& other) const
{
    return mProcessId != 0 && other.mProcessId != 0 && IsRunning() && other.IsRunning() &&
           mProcessId == other.mProcessId;
}

WSTRING PROCESS::FindModule(pid_t processId, const WSTRING& moduleName, const PATH& folder)
{
    // The folder and each mapped directory are normalised before they are compared, but the result
    // is the directory as the maps file spells it. It is empty if nothing matches.
    const WSTRING wanted = PATH(folder).Normalize().GetWString();
    std::ifstream maps("/proc/" + std::to_string(processId) + "/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // The path starts at the first slash of a line; anonymous mappings have none. From
        // "/opt/x/libA.so" come the name libA.so and the directory /opt/x.
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string file = line.substr(slash);
        const std::size_t last = file.rfind('/');
        const WSTRING name = Utf8ToWide(CSTRING(file.c_str() + last + 1));
        if (!EqualNoCase(name, moduleName))
            continue;
        const WSTRING directory = Utf8ToWide(CSTRING(file.substr(0, last).c_str()));
        if (EqualNoCase(PATH(directory).Normalize().GetWString(), wanted))
            return directory;
    }
    return WSTRING();
}

void PROCESS::FindProcesses(const WSTRING& name, const PATH& folder, std::vector<PROCESS*>& list)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (dirent* entry = ::readdir(proc))
    {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Passes over entries that are not plain numbers, such as "self".
        if (pid <= 0 || *end != 0)
            continue;
        if (OwnerOf(static_cast<pid_t>(pid)) != ::getuid())
            continue; // another user's process is not ours to hold
        if (!EqualNoCase(ExecutableName(static_cast<pid_t>(pid)), name))
            continue;
        // The executable is itself mapped, so the module search also finds out which folder it
        // runs from.
        if (!folder.IsEmpty() && FindModule(static_cast<pid_t>(pid), name, folder).IsEmpty())
            continue;
        // Appended to whatever the list already holds; the caller has to delete it.
        auto* process = new PROCESS(false, name, folder, WSTRING(), 0);
        process->Attach(static_cast<pid_t>(pid));
        list.push_back(process);
    }
    ::closedir(proc);
}

PROCESS* PROCESS::FindProcess(const WSTRING& name, const PATH& folder)
{
    std::vector<PROCESS*> list;
    FindProcesses(name, folder, list);
    if (list.empty())
        return nullptr;
    // Only the first match in /proc order is kept, and it passes to the caller.
    for (std::size_t i = 1; i < list.size(); ++i)
        delete list[i];
    return list[0];
}
