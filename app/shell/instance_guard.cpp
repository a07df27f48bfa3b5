#include "shell/instance_guard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "win32/utf8.h"

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

int PidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSignal(int fd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0));
}

// True when the process behind fd ended within waitMs.
bool WaitForEnd(int fd, int waitMs)
{
    pollfd entry{fd, POLLIN, 0};
    for (;;)
    {
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

void SleepMs(int ms)
{
    ::usleep(useconds_t(ms) * 1000);
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool ClosedToOthers(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A folder of this user that nobody else may enter; made when missing.
bool UsableFolder(const std::string& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
    {
        // Starts at the same moment make it at the same moment: one made by another start in between
        // is checked like any other. Refused, this start took another folder, with a lock of its own,
        // and ran beside the first instance.
        if (errno != ENOENT || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(path.c_str(), &info) != 0)
            return false;
    }
    return ClosedToOthers(info);
}

// The hidden window's socket in the instance folder, addressed through this process's descriptor of
// that folder, so the address stays short however long the folder's path is: a socket's address holds
// 107 bytes, and under a long runtime or temporary folder the window could not be opened at all, so
// the next start took the instance for hung and ended it.
class CHANNEL_ADDRESS
{
public:
    CHANNEL_ADDRESS()
    {
        const std::string folder = GetInstanceFolder();
        if (folder.empty())
            return;
        m_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info = {};
        if (m_folder < 0 || ::fstat(m_folder, &info) != 0 || !ClosedToOthers(info))
            return;
        const std::string path = "/proc/self/fd/" + std::to_string(m_folder) + "/" + kHiddenWindowTitle;
        m_address.sun_family = AF_UNIX;
        m_valid = path.size() < sizeof(m_address.sun_path);
        if (m_valid)
            std::memcpy(m_address.sun_path, path.c_str(), path.size() + 1);
    }
    ~CHANNEL_ADDRESS()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    CHANNEL_ADDRESS(const CHANNEL_ADDRESS&) = delete;
    CHANNEL_ADDRESS& operator=(const CHANNEL_ADDRESS&) = delete;

    bool IsValid() const { return m_valid; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Size() const { return socklen_t(sizeof(m_address)); }
    int Folder() const { return m_folder; }

private:
    int m_folder = -1;
    sockaddr_un m_address = {};
    bool m_valid = false;
};

int OpenLockFile(const std::string& name)
{
    const std::string folder = GetInstanceFolder();
    if (folder.empty())
        return -1;
    return ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The instance folder locked while it lives: lock probes and the lock's
// owner record are read and written one process at a time.
class FOLDER_GATE
{
public:
    FOLDER_GATE() : m_fd(::open(GetInstanceFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FOLDER_GATE()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FOLDER_GATE(const FOLDER_GATE&) = delete;
    FOLDER_GATE& operator=(const FOLDER_GATE&) = delete;

private:
    int m_fd;
};

// Tries the lock exclusively: failure means another process holds it. Under
// the gate, so no other probe sees the moment in which the exclusive lock
// turns into the shared one.
bool ProbeLock(int fd, bool keepShared)
{
    const bool existed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (keepShared)
        ::flock(fd, LOCK_SH);
    else if (!existed)
        ::flock(fd, LOCK_UN);
    return existed;
}

// What the lock says of the instance that serves the user: "<id>", or "<id> without-window" when it
// could not open its hidden window.
struct LOCK_OWNER
{
    pid_t id = 0;
    bool withoutWindow = false;
};

constexpr const char* kWithoutWindowMark = " without-window";

// The instance that serves the user writes its process id into the lock (under the gate).
void WriteLockOwner(int fd, bool withoutWindow = false)
{
    const std::string line = std::to_string(::getpid()) + (withoutWindow ? kWithoutWindowMark : "") + "\n";
    if (::ftruncate(fd, 0) == 0)
    {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
    }
}

// The instance the lock names; id 0 when it names none.
LOCK_OWNER ReadLockOwner(int fd)
{
    char text[64] = {};
    const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
    if (got <= 0)
        return {};
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end == text || id <= 0 || id > INT32_MAX)
        return {};
    const std::string rest(end);
    if (rest == "\n" || rest.empty())
        return {pid_t(id), false};
    if (rest == std::string(kWithoutWindowMark) + "\n")
        return {pid_t(id), true};
    return {};
}

// Whether the process has the file open (its lock lives on an open descriptor).
bool HoldsFile(pid_t processId, int fileFd)
{
    struct stat file = {};
    if (::fstat(fileFd, &file) != 0)
        return false;
    const std::string folder = "/proc/" + std::to_string(processId) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr)
        return false;
    bool holds = false;
    while (dirent* entry = ::readdir(fds))
    {
        struct stat open = {};
        if (entry->d_name[0] != '.' && ::stat((folder + "/" + entry->d_name).c_str(), &open) == 0 &&
            open.st_dev == file.st_dev && open.st_ino == file.st_ino)
        {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string ReadExecutable(const std::string& link)
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    std::string path(buffer.data(), size_t(length));
    // A program file replaced while it runs still counts as the same program.
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

} // namespace

std::string GetInstanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        const std::string folder = std::string(runtime) + "/quorvex";
        if (UsableFolder(folder))
            return folder;
    }
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    const std::string folder = (temp / ("quorvex-" + std::to_string(::geteuid()))).string();
    return UsableFolder(folder) ? folder : std::string();
}

std::string GetOwnExecutablePath()
{
    return ReadExecutable("/proc/self/exe");
}

// --- CInstanceGuard -----------------------------------------------------------

CInstanceGuard::CInstanceGuard()
{
    m_hInstanceMutex = OpenLockFile(kInstanceMutexName);
    if (m_hInstanceMutex >= 0)
    {
        FOLDER_GATE gate;
        m_otherInstanceRunning = ProbeLock(m_hInstanceMutex, true);
        if (m_otherInstanceRunning)
            m_otherProcessId = ReadLockOwner(m_hInstanceMutex).id;
        else
            WriteLockOwner(m_hInstanceMutex);
    }
    const int restart = OpenLockFile(kRestartMutexName);
    if (restart >= 0)
    {
        FOLDER_GATE gate;
        m_restartPending = ProbeLock(restart, false);
        ::close(restart);
    }
}

CInstanceGuard::~CInstanceGuard()
{
    if (m_hRestartMutex >= 0)
        ::close(m_hRestartMutex);
    if (m_hInstanceMutex >= 0)
        ::close(m_hInstanceMutex);
}

bool CInstanceGuard::MayStart()
{
    if (m_restartPending)
    {
        // An old instance without a window is asked through its process, which it takes as the
        // same close; it ran on beside this one.
        if (OtherServesWithoutWindow())
            CProcessFinder().AskToClose(m_otherProcessId, m_hInstanceMutex);
        else
            CloseRestartingInstance();
        SleepMs(kTakeOverSleepMs);
        TakeOver();
        return true;
    }
    // The other instance may not have its hidden window yet (it opens it
    // once it knows that it may run): look for it during the same wait rather
    // than taking it for hung at once. Taken for hung, a starting instance was
    // ended by a second start moments after it, and two starts at once both
    // went on beside each other.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAliveProbeWaitMs);
    for (;;)
    {
        intptr_t answer = 0;
        pid_t peer = 0;
        const int reached = SendToHiddenWindow("PLM_CHECK_IF_ALIVE", RemainingMs(deadline), answer, peer);
        if (reached > 0 && answer == 1)
            return false;
        if (reached > 0)
            break;
        // One that could not open its window cannot be asked: it is not taken for hung and ended.
        if (OtherServesWithoutWindow())
            return false;
        if (RemainingMs(deadline) == 0)
            break;
        SleepMs(50);
    }
    CloseOtherInstances();
    SleepMs(kTakeOverSleepMs);
    return TakeOverUnlessTaken();
}

void CInstanceGuard::TakeOver()
{
    if (m_hInstanceMutex < 0)
        return;
    FOLDER_GATE gate;
    WriteLockOwner(m_hInstanceMutex);
}

bool CInstanceGuard::TakeOverUnlessTaken()
{
    if (m_hInstanceMutex < 0)
        return true;
    FOLDER_GATE gate;
    // Another start that waited on the same hung instance took over first and serves the user now.
    const pid_t owner = ReadLockOwner(m_hInstanceMutex).id;
    if (owner > 0 && owner != m_otherProcessId && owner != ::getpid() &&
        CProcessFinder().IsSameProgram(owner) && HoldsFile(owner, m_hInstanceMutex))
        return false;
    WriteLockOwner(m_hInstanceMutex);
    return true;
}

void CInstanceGuard::ServeWithoutWindow()
{
    if (m_hInstanceMutex < 0)
        return;
    FOLDER_GATE gate;
    if (ReadLockOwner(m_hInstanceMutex).id == ::getpid())
        WriteLockOwner(m_hInstanceMutex, true);
}

bool CInstanceGuard::OtherServesWithoutWindow() const
{
    if (m_hInstanceMutex < 0)
        return false;
    FOLDER_GATE gate;
    const LOCK_OWNER owner = ReadLockOwner(m_hInstanceMutex);
    return owner.withoutWindow && owner.id != ::getpid() && CProcessFinder().IsSameProgram(owner.id) &&
           HoldsFile(owner.id, m_hInstanceMutex);
}

intptr_t CInstanceGuard::CloseRestartingInstance()
{
    intptr_t answer = 0;
    pid_t peer = 0;
    if (SendToHiddenWindow("WM_CLOSE", kCloseProcessWaitMs, answer, peer) <= 0)
        return 0;
    return answer;
}

void CInstanceGuard::CloseOtherInstances()
{
    // Only the instance this profile's lock names, and only while it still holds that lock: another
    // profile's instance of the same program file, or a process that took over a stale id, is left alone.
    if (m_otherProcessId <= 0 || m_otherProcessId == ::getpid() || m_hInstanceMutex < 0)
        return;
    CProcessFinder().CloseProcessId(m_otherProcessId, m_hInstanceMutex);
}

void CInstanceGuard::Restart(const std::u16string& skinFile, const std::u16string& runtimeDir)
{
    const std::string program = GetOwnExecutablePath();
    if (program.empty())
        return;
    HoldRestartMutex();
    std::vector<std::string> arguments{program};
    if (!skinFile.empty())
        arguments.push_back("/skin=" + utf::ToUtf8(skinFile.data(), skinFile.size()));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string folder = utf::ToUtf8(runtimeDir.data(), runtimeDir.size());
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
}

void CInstanceGuard::HoldRestartMutex()
{
    // Held until this process ends: the new instance sees it and closes this one.
    if (m_hRestartMutex >= 0)
        return;
    m_hRestartMutex = OpenLockFile(kRestartMutexName);
    if (m_hRestartMutex >= 0)
        ::flock(m_hRestartMutex, LOCK_SH);
}

// --- the hidden window ----------------------------------------------------------

CHiddenWindow::~CHiddenWindow()
{
    Stop();
}

bool CHiddenWindow::Start(HIDDEN_WINDOW_TARGET target)
{
    if (m_thread.joinable())
        return true;
    const CHANNEL_ADDRESS address;
    if (!address.IsValid())
        return false;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    // A window left by an instance that ended: only an instance that may run gets here.
    ::unlinkat(address.Folder(), kHiddenWindowTitle, 0);
    if (::bind(m_listener, address.Address(), address.Size()) != 0 ||
        ::fchmodat(address.Folder(), kHiddenWindowTitle, 0600, 0) != 0 || ::listen(m_listener, 8) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_target = std::move(target);
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CHiddenWindow::Stop()
{
    if (!m_thread.joinable())
        return;
    const char stop = 0;
    [[maybe_unused]] ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_listener = m_wake[0] = m_wake[1] = -1;
}

void CHiddenWindow::Loop()
{
    for (;;)
    {
        pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents & POLLIN)
        {
            return;
        }
        if (entries[0].revents & POLLIN)
        {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
            {
                Serve(connection);
                ::close(connection);
            }
        }
    }
}

void CHiddenWindow::Serve(int connection)
{
    ucred peer = {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return;
    // One short line; a peer that sends nothing does not hold the window up for long.
    char request[64] = {};
    size_t used = 0;
    while (used < sizeof(request) - 1)
    {
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, 1000) <= 0)
            return;
        const ssize_t got = ::read(connection, request + used, sizeof(request) - 1 - used);
        if (got <= 0)
            return;
        used += size_t(got);
        if (std::memchr(request, '\n', used) != nullptr)
            break;
    }
    const std::string line(request, strnlen(request, used));
    intptr_t answer = 0;
    if (line == "PLM_CHECK_IF_ALIVE\n")
        answer = m_target.checkIfAlive ? m_target.checkIfAlive() : 0;
    else if (line == "WM_CLOSE\n")
    {
        if (m_target.requestClose)
            m_target.requestClose();
    }
    else
        return;
    const std::string reply = std::to_string(answer) + "\n";
    [[maybe_unused]] ssize_t written = ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

int SendToHiddenWindow(const char* request, int waitMs, intptr_t& answer, pid_t& peer)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    const CHANNEL_ADDRESS address;
    if (!address.IsValid())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    auto finish = [fd](int result)
    {
        ::close(fd);
        return result;
    };
    if (::connect(fd, address.Address(), address.Size()) != 0)
        return finish(-1);
    ucred owner = {};
    socklen_t size = sizeof(owner);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &owner, &size) != 0 || owner.uid != ::geteuid())
        return finish(-1);
    peer = owner.pid;
    const std::string line = std::string(request) + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return finish(0);
    std::string reply;
    while (reply.find('\n') == std::string::npos)
    {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return finish(0);
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0 || reply.size() > 32)
            return finish(0);
        reply.append(buffer, size_t(got));
    }
    answer = intptr_t(std::strtoll(reply.c_str(), nullptr, 10));
    return finish(1);
}

// --- CProcessFinder -----------------------------------------------------------

CProcessFinder::CProcessFinder(std::string executablePath) : m_executablePath(std::move(executablePath)) {}

bool CProcessFinder::IsSameProgram(pid_t processId) const
{
    if (processId <= 0 || m_executablePath.empty())
        return false;
    const std::string folder = "/proc/" + std::to_string(processId);
    struct stat info = {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    return ReadExecutable(folder + "/exe") == m_executablePath;
}

int CProcessFinder::FindProcess(const std::string& fileName, pid_t excludedProcessId,
                                pid_t& foundProcessId) const
{
    if (fileName.empty() || FileNameOf(m_executablePath) != fileName)
        return -1;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return -1;
    int found = -1;
    while (dirent* entry = ::readdir(proc))
    {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || id <= 0 || pid_t(id) == excludedProcessId)
            continue;
        if (!IsSameProgram(pid_t(id)))
            continue;
        const int fd = PidfdOpen(pid_t(id));
        // Checked again through the descriptor's process: the id may have been reused meanwhile.
        if (fd >= 0 && IsSameProgram(pid_t(id)))
        {
            found = fd;
            foundProcessId = pid_t(id);
            break;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ::closedir(proc);
    return found;
}

bool CProcessFinder::CloseProcess(const std::string& fileName, pid_t excludedProcessId)
{
    pid_t id = 0;
    const int fd = FindProcess(fileName, excludedProcessId, id);
    return fd >= 0 && CloseHandle(fd);
}

int CProcessFinder::OpenSameProgram(pid_t processId, int heldFileFd) const
{
    const int fd = PidfdOpen(processId);
    if (fd < 0)
        return -1;
    // Checked through the descriptor's process: the id may have been reused meanwhile.
    if (!IsSameProgram(processId) || (heldFileFd >= 0 && !HoldsFile(processId, heldFileFd)))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CProcessFinder::CloseProcessId(pid_t processId, int heldFileFd)
{
    const int fd = OpenSameProgram(processId, heldFileFd);
    return fd >= 0 && CloseHandle(fd);
}

bool CProcessFinder::AskToClose(pid_t processId, int heldFileFd)
{
    const int fd = OpenSameProgram(processId, heldFileFd);
    if (fd < 0)
        return false;
    const bool asked = PidfdSignal(fd, SIGTERM) == 0;
    ::close(fd);
    return asked;
}

bool CProcessFinder::CloseHandle(int processFd)
{
    bool ended = PidfdSignal(processFd, SIGTERM) == 0 && WaitForEnd(processFd, kCloseProcessWaitMs);
    if (!ended)
        ended = PidfdSignal(processFd, SIGKILL) == 0 && WaitForEnd(processFd, kCloseProcessWaitMs);
    ::close(processFd);
    return ended;
}
