// A journey: the real program, started as scripts/run.sh starts it (in the
// runtime folder data/, on its built-in defaults), offscreen, with temporary
// XDG folders and home, a temporary copy of the demo device and the embedded
// demo service, driven as a user drives it.
//
// The program runs on the process's main thread exactly as main() runs it
// (RunProgram); the journey's steps run on a thread of their own, the user's.
// Each step hands its work to the UI thread and waits for it, so the steps
// reach every window, the modal popups' loops included. A wait that runs out
// fails the test with what it waited for, saves a picture of the screen as it
// was, and ends the program. One journey per process: ctest runs each test
// case alone.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/qnamespace.h>

#include "temp_dir.h"
#include "ui/afx.h"

class DemoService;

namespace e2e
{

// How long a step waits by default, in milliseconds.
inline constexpr int kStepWaitMs = 30000;

// Where a journey step was written, for its failure message. Clang 14 has no
// std::source_location with this standard library, so the builtins serve.
struct CallSite
{
    static CallSite Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE())
    {
        return CallSite{file, line};
    }
    const char* file_name() const { return mFile; }
    unsigned line() const { return mLine; }
    const char* mFile;
    unsigned mLine;
};

class Journey
{
public:
    // name: the folder of its pictures, build/screenshots/e2e/<name>/.
    explicit Journey(std::string name);
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // Before Run: a configuration value over the built-in ones, as a sales
    // area's file sets it (the program then runs in a runtime folder of links
    // to data/ whose "config/area.cfg" adds the value).
    void SetConfig(const std::string& section, const std::string& key, const std::string& value);

    // Starts the program with the arguments (after the program's name) and
    // runs the steps beside it; returns the program's exit code once it ended.
    // Steps that leave the program running end it without its close questions.
    int Run(const std::function<void(Journey&)>& steps, const std::vector<std::string>& arguments = {});

    // --- steps (the journey's thread) ---------------------------------------

    // Runs fn on the UI thread and returns what it returned. fn must not run a
    // modal loop itself (a click that opens a popup goes through Click).
    template <class F> auto OnUi(F fn, CallSite where = CallSite::Here()) -> decltype(fn())
    {
        Step step(*this, where);
        using R = decltype(fn());
        if constexpr (std::is_void_v<R>)
            RunOnUi([&] { fn(); }, "a call on the UI thread");
        else
        {
            std::optional<R> result;
            RunOnUi([&] { result.emplace(fn()); }, "a call on the UI thread");
            return std::move(*result);
        }
    }

    // Waits until test (run on the UI thread) holds; fails naming what.
    void WaitUntil(const std::string& what, const std::function<bool()>& test, int waitMs = kStepWaitMs,
                   CallSite where = CallSite::Here());

    // The main frame shown and answering, its first document made.
    void WaitForMainFrame(int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // A popup of the dialog template shown (and on top); its handle.
    HWND WaitForPopup(UINT templateId, int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // No popup of the dialog template shown any more.
    void WaitForPopupGone(UINT templateId, int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // The view of the id (VIEW_ID) shown in the main window.
    void WaitForView(int viewId, int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // A visible control of the id in the top popup (or in the main window
    // without one); with enabled, also enabled.
    HWND WaitForControl(int id, bool enabled = false, int waitMs = kStepWaitMs,
                        CallSite where = CallSite::Here());
    // A visible window whose text holds text, in the top popup or else the main window.
    void WaitForText(const std::u16string& text, int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // The licence popup of a fresh profile accepted, and the main frame up.
    void AcceptLicence(CallSite where = CallSite::Here());
    // The stand-in of a popup this build lacks, shown under that name, closed as a
    // user closes it.
    // The demo device carries an expired trial: its clean-up offer comes once the
    // device is read, and Delete is its only answer.
    void DeleteExpiredContent(int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // The vehicle-number popup on top: a good number and date given, confirmed
    // once the confirmation shows the number, and the offer for a date long ago read.
    void AnswerVehicleNumber(const std::u16string& vin = u"QVXA1AB12CD345678",
                             const std::u16string& date = u"1/2/2021", CallSite where = CallSite::Here());
    // The demo device's navigation software is older than the catalogue's system
    // update: its page offers it at every start, and Cancel declines it.
    void DeclineSystemUpdate(int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // A fresh demo device is asked for its vehicle number by the service, offers
    // the clean-up of its expired trial and the system-files update, in any order:
    // a good number and date are given and confirmed, the offer read, the expired
    // content deleted and the update declined.
    void AnswerDeviceQuestions(int waitMs = kStepWaitMs, CallSite where = CallSite::Here());
    // A click into an edit field, and the text typed once it has the focus.
    void TypeInto(int id, const std::u16string& text, CallSite where = CallSite::Here());
    void CloseStandIn(const std::u16string& name, int waitMs = kStepWaitMs,
                      CallSite where = CallSite::Here());
    // The program ended; its exit code.
    int WaitForEnd(int waitMs = kStepWaitMs, CallSite where = CallSite::Here());

    // A user's click (press and release of the left button) in the middle of
    // the visible, enabled control of the id, looked for in the top popup, else
    // in the main window's current view, else anywhere in the main window.
    void Click(int id, CallSite where = CallSite::Here());
    // A click on the visible, enabled button whose caption holds text, looked
    // for as Click looks (for buttons whose id a journey does not know).
    void ClickButton(const std::u16string& text, CallSite where = CallSite::Here());
    // The same in a window of one's own choosing (a control, a grid, the map) at a point of its client area.
    void ClickAt(HWND window, POINT point, CallSite where = CallSite::Here());
    // Key presses into the window that has the keyboard focus.
    void Type(const std::u16string& text, CallSite where = CallSite::Here());
    // One key with modifiers into the focused window (else the active one).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             CallSite where = CallSite::Here());

    // Saves build/screenshots/e2e/<journey>/NN-<name>.png of the top popup, or
    // of the main window without one; its path.
    std::string Screenshot(const std::string& name, CallSite where = CallSite::Here());
    // The same of the main window, popups or not.
    std::string ScreenshotMainWindow(const std::string& name, CallSite where = CallSite::Here());

    // --- looking (UI thread, inside OnUi or WaitUntil) -----------------------

    // The top popup: the visible modal dialog that takes the input now (the
    // active one, else the last shown); null without one.
    static CDialog* TopPopup();
    // The visible control of the id, looked for as Click looks for it; null when none.
    static CWnd* FindControl(int id);
    // The visible button whose caption holds text, looked for as FindControl looks; null when none.
    static CWnd* FindButton(const std::u16string& text);
    // A visible window under root (root included) whose text holds text; null when none.
    static CWnd* FindText(CWnd* root, const std::u16string& text);
    // A window's text.
    static std::u16string TextOf(const CWnd* window);
    // Whether the top popup is the message box and its text holds text.
    static bool BoxSays(const std::u16string& text);

    // --- the folders of this run -------------------------------------------

    const std::filesystem::path& DeviceDir() const { return mDevice; }
    std::filesystem::path HomeDir() const { return mDir / "home"; }
    std::filesystem::path DataHome() const { return mDir / "data"; }
    std::filesystem::path ConfigHome() const { return mDir / "config"; }
    const std::filesystem::path& ScreenshotDir() const { return mShots; }

    bool ProgramEnded() const { return mEnded.load(); }

    // Clicks when the window is there and enabled; false (nothing clicked) otherwise.
    bool TryClickAt(HWND window, POINT point);

private:
    // Thrown by a failed step to unwind the steps.
    struct Abort
    {
    };
    // The journey's line that asked for the step running now (a step made of steps keeps the outer one).
    class Step
    {
    public:
        Step(Journey& journey, const CallSite& where);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Journey& mJourney;
    };
    // Records a failure at the journey's line; Fail also saves the screen and unwinds the steps.
    void Report(const std::string& message);
    [[noreturn]] void Fail(const std::string& message);
    // Ends the process at once (a UI thread that no longer answers), its folders removed.
    [[noreturn]] void ExitNow();
    // Runs fn on the UI thread and waits for it; a UI thread that does not answer ends the process.
    void RunOnUi(const std::function<void()>& fn, const std::string& what);
    // Queues fn for the UI thread without waiting; false once the program ended.
    bool PostToUi(std::function<void()> fn);
    void Steps(const std::function<void(Journey&)>& steps);
    // Ends a program the steps left running.
    void EndProgram();
    std::string SavePicture(const std::string& name, bool mainWindow);

    std::string mName;
    TempDir mDir;
    std::filesystem::path mDevice;
    std::filesystem::path mShots;
    std::filesystem::path mRuntime;
    // "[section]\nkey = value" lines for the runtime folder's area file.
    std::string mAreaLines;
    int mPictures = 0;
    std::atomic<bool> mEnded{false};
    std::atomic<int> mExitCode{-1};
    bool mFailed = false;
    int mStepDepth = 0;
    CallSite mWhere;
};

// A demo service of the journey's own: OwnServicePort picks a port nobody listens on now and points the
// program's configuration at it (before Run; 0 when no port was free); StartDemoService serves the demo data
// there, its replies slowed to bytesPerSecond (0: full speed), on the UI thread, and reports a
// failure and gives nothing when it cannot listen.
int OwnServicePort(Journey& journey);
std::unique_ptr<DemoService> StartDemoService(int port, int bytesPerSecond);

// The system browser as a journey sees it: Browse is an opener for SetUrlOpener (ui/shell.h) that records
// what it was asked to open (on any thread) and opens nothing; Browsed lists that, oldest first.
bool Browse(const std::u16string& url);
std::vector<std::u16string> Browsed();

// A DWORD of the user's registry store, as the next start reads it; nothing when it is not there.
std::optional<DWORD> UserRegistryDword(const char16_t* key, const char16_t* name);
std::optional<std::u16string> UserRegistryString(const char16_t* key, const char16_t* name);

// Every regular file under root by its relative path, with its bytes; the build's stamp ".made" is no
// content of a device. Empty when root is missing.
std::map<std::string, std::string> FileTree(const std::filesystem::path& root);
// The paths whose bytes differ between two trees ("(changed)"), or that only one holds ("(gone)" from a,
// "(added)" in b).
std::vector<std::string> TreeDifferences(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b);

} // namespace e2e
