// One instance per user: CInstanceGuard (the instance and restart locks, the
// start decision, the restart), the hidden window (a local socket that answers
// the alive probe and the close request), and CProcessFinder (other processes
// of this program, found through /proc).
//
// The locks and the socket live in a folder only the user can reach:
// "$XDG_RUNTIME_DIR/quorvex", or "<temp>/quorvex-<uid>" without a runtime
// folder; the socket is addressed through a descriptor of that folder, so a
// folder path of any length serves. Every running instance holds a shared
// lock on the instance lock file, so "another instance runs" means another
// process holds it; a crashed instance's lock goes with its process and never
// blocks a start. The instance that serves the user writes its process id
// into that file: the one process a new instance may end, unless it wrote
// that it has no hidden window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>

// Names shared by every instance.
inline constexpr const char* kInstanceMutexName = "C330DFEA-A5BC-11DD-BBDE-AE5B55D89593";
inline constexpr const char* kRestartMutexName = "restart-C330DFEA-A5BC-11DD-BBDE-AE5B55D89593";
inline constexpr const char* kHiddenWindowTitle = "67387E46-A995-11DD-A44E-B5A756D89593";

// Waits of the start decision, in milliseconds.
inline constexpr int kAliveProbeWaitMs = 4000;
inline constexpr int kCloseProcessWaitMs = 5000;
inline constexpr int kTakeOverSleepMs = 1000;
// The running instance's side of the alive probe: how long its hidden window
// waits for the UI thread's answer (less than the asker's wait), and how long
// a UI thread may serve nothing before its instance counts as hung.
inline constexpr int kUiAnswerWaitMs = 2000;
inline constexpr int kUiHungAfterMs = 20000;

// The user's instance folder (made with mode 0700 when missing); empty when no
// folder owned by this user and closed to others can be had.
std::string GetInstanceFolder();
// The full path of this program's file, from /proc/self/exe; empty when unreadable.
std::string GetOwnExecutablePath();

class CInstanceGuard
{
public:
    // Probes the instance lock (and keeps it) and the restart lock.
    CInstanceGuard();
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    bool IsOtherInstanceRunning() const { return m_otherInstanceRunning; }
    bool IsRestartPending() const { return m_restartPending; }

    // Whether this second instance may go on: after a restart it closes the
    // old instance (through its window, or its process when it has none); an
    // instance that answers the alive probe within its wait (a starting one
    // opens its hidden window meanwhile), or that could not open its window,
    // makes it end; one that does not answer is closed.
    bool MayStart();
    // This instance serves the user but could not open its hidden window: the
    // lock says so, and later starts end instead of ending it as hung.
    void ServeWithoutWindow();
    // Asks the other instance's hidden window to close its main frame; its answer, or 0.
    intptr_t CloseRestartingInstance();
    // Closes the other instance's process: the one whose id this profile's
    // instance lock holds, while it holds the lock and runs this program for
    // this user; nothing when the lock names none.
    void CloseOtherInstances();
    // Starts a new process of this program that takes over from this one;
    // the skin file (when not empty) goes along as "/skin=<file>".
    void Restart(const std::u16string& skinFile, const std::u16string& runtimeDir);
    // Holds the restart lock until this process ends (the first step of Restart).
    void HoldRestartMutex();

    // The process id the other instance wrote into the lock (0: none).
    pid_t GetOtherProcessId() const { return m_otherProcessId; }

private:
    // This instance serves the user from now on: its id goes into the lock.
    void TakeOver();
    // The same, unless another new instance took over from the same old one
    // meanwhile (false: this one ends).
    bool TakeOverUnlessTaken();
    // Whether the instance the lock names runs, holds it, and has no hidden window.
    bool OtherServesWithoutWindow() const;

    int m_hInstanceMutex = -1;
    bool m_otherInstanceRunning = false;
    bool m_restartPending = false;
    // Held from Restart to the end of the process.
    int m_hRestartMutex = -1;
    // The instance that serves the user, as the lock names it when this one started.
    pid_t m_otherProcessId = 0;
};

// What the hidden window asks of the main frame, on its own thread.
struct HIDDEN_WINDOW_TARGET
{
    // The alive probe's answer (1: alive).
    std::function<intptr_t()> checkIfAlive;
    // The close request (WM_CLOSE to the hidden window).
    std::function<void()> requestClose;
};

// The hidden window: a listener on the instance folder's socket, on a thread
// of its own. Only a peer of the same user is answered.
class CHiddenWindow
{
public:
    CHiddenWindow() = default;
    // The program never stops it; a test's window stops here.
    ~CHiddenWindow();
    CHiddenWindow(const CHiddenWindow&) = delete;
    CHiddenWindow& operator=(const CHiddenWindow&) = delete;

    // Binds the socket (replacing a stale one) and starts the thread; false
    // when there is no instance folder or the socket cannot be made.
    bool Start(HIDDEN_WINDOW_TARGET target);
    void Stop();

private:
    void Loop();
    void Serve(int connection);

    HIDDEN_WINDOW_TARGET m_target;
    std::thread m_thread;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_busy{0};
};

// Sends one request ("PLM_CHECK_IF_ALIVE" or "WM_CLOSE") to the hidden window
// of the instance folder and waits at most waitMs for the answer. Returns 1
// with the answer, 0 when the window was reached but gave no answer in time,
// -1 when no hidden window of this user was found; peer gets the process id
// of a window that was reached.
int SendToHiddenWindow(const char* request, int waitMs, intptr_t& answer, pid_t& peer);

// Other processes of this program: same file name, same executable path, same user.
class CProcessFinder
{
public:
    // The program file compared against; this program's own by default.
    explicit CProcessFinder(std::string executablePath = GetOwnExecutablePath());

    // Asks the process to close (SIGTERM), waits at most kCloseProcessWaitMs,
    // then kills it; true when it ended or was killed.
    bool CloseProcess(const std::string& fileName, pid_t excludedProcessId);
    // The same for one known process, when it is of this program and user
    // (and, with heldFileFd, holds that file open).
    bool CloseProcessId(pid_t processId, int heldFileFd = -1);
    // Asks it to close (SIGTERM, its session's end) under the same checks, and
    // waits for nothing; true when asked.
    bool AskToClose(pid_t processId, int heldFileFd = -1);
    // A descriptor of the first matching process (a pidfd, for waiting and
    // signalling), or -1; foundProcessId gets its id.
    int FindProcess(const std::string& fileName, pid_t excludedProcessId, pid_t& foundProcessId) const;
    // Whether the process runs this program for this user.
    bool IsSameProgram(pid_t processId) const;

private:
    // A descriptor of the process when it is of this program and user (and
    // holds heldFileFd's file), or -1.
    int OpenSameProgram(pid_t processId, int heldFileFd) const;
    bool CloseHandle(int processFd);

    std::string m_executablePath;
};
