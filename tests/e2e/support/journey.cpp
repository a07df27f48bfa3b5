/*
 * Drives the real program through its own windows, as a user would. Run keeps the calling thread
 * for the program and starts a second one for the journey's steps, which reach the windows through
 * closures queued by PostToUi. Waits ask a test on the UI thread again and again until it holds or
 * the time is up; clicks and keys go to the widget found there. A failed step reports, saves a
 * picture and throws Abort, which Steps catches before it ends the program. mEnded tells the steps
 * that the program has returned, so that their waits give up.
 */
#include "journey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMetaObject>
#include <QTest>
#include <QWidget>

#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "program/program_main.h"
#include "service/demo_service.h"
#include "shell/localization.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"
#include "shell/vellicor_app.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"
#include "ui_render.h"
#include "win32/winreg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace e2e
{
namespace
{

// How long the UI thread may take over one call before the journey counts it as hung.
constexpr int kUiAnswerMs = 60000;
// How long a program the journey leaves running may take to end.
constexpr int kEndWaitMs = 60000;
// The pause between two looks at a condition, so also about how late a wait may notice that it
// holds.
constexpr int kPollMs = 40;

// Set by the first Run in the process and not cleared, so a second journey cannot start the
// program on top of the state the first one left.
std::atomic<bool> g_programStarted{false};

std::string Narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

std::string Describe(int id)
{
    return "control " + std::to_string(id);
}

// Depth first over the visible windows under root (root first); stops when visit says true.
CWnd* FindVisible(CWnd* root, const std::function<bool(CWnd*)>& visit)
{
    // A hidden window cuts off its whole branch, and the null test lets callers pass a view or a
    // popup that does not exist.
    if (root == nullptr || !root->IsWindowVisible())
        return nullptr;
    if (visit(root))
        return root;
    for (CWnd* child = root->GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        if (CWnd* found = FindVisible(child, visit))
            return found;
    }
    return nullptr;
}

CWnd* FindId(CWnd* root, int id)
{
    // When an id is used twice, the first window in depth-first order wins, root itself included.
    return FindVisible(root, [id](CWnd* w) { return w->GetDlgCtrlID() == id; });
}

QWidget* WidgetOrNull(HWND window)
{
    // The handle comes from an earlier step, and its window may be gone by now: null then tells
    // the caller there is nothing to click.
    CWnd* wnd = CWnd::FromHandle(window);
    return wnd != nullptr ? ui_qt::WidgetOf(wnd) : nullptr;
}

} // namespace

// Builds the world the program will start in: folders, a device copy, a screen and the
// environment. This comes before Run because the program and Qt read the variables as they start,
// and because setenv must not run beside threads that read the environment.
Journey::Journey(std::string name) : mName(std::move(name)), mDir("quorvex-e2e-" + mName)
{
    const char* source = std::getenv("QUORVEX_SOURCE_DIR");
    const char* device = std::getenv("QUORVEX_E2E_DEMO_DEVICE");
    const char* shots = std::getenv("QUORVEX_UI_RENDER_DIR");
    if (source == nullptr || device == nullptr || shots == nullptr)
        throw std::runtime_error(
            "QUORVEX_SOURCE_DIR, QUORVEX_E2E_DEMO_DEVICE and QUORVEX_UI_RENDER_DIR must be set");
    mRuntime = fs::path(source) / "data";
    mShots = fs::path(shots) / "e2e" / mName;
    // Pictures of an earlier run under this name go first, so that the folder shows this run
    // alone.
    std::error_code ignored;
    fs::remove_all(mShots, ignored);
    fs::create_directories(mShots);

    for (const char* folder : {"run", "config", "data", "cache", "home"})
        fs::create_directories(mDir / folder);
    // An XDG runtime directory has to be closed to other users (mode 0700).
    fs::permissions(mDir / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The device as the build makes it, in a copy the journey may change.
    mDevice = mDir / "device";
    fs::copy(device, mDevice, fs::copy_options::recursive);

    // The offscreen platform's own screen is 800 px wide, below the frame's minimum (1020 x 720), which
    // then opens at the screen's size and is cut. 1280 x 1024 is a common desktop that holds the frame
    // whole at its start place (40, 40) with room for the popups.
    // Under QT_SCALE_FACTOR (scripts/screens.sh takes the screens at 200 %) the screen grows with the
    // factor, so the frame still finds 1280 x 1024 of its own pixels.
    const char* scaleText = std::getenv("QT_SCALE_FACTOR");
    // A factor that is unset, unreadable or below 1 counts as 1; a factor of 2 makes the screen
    // 2560 x 2048.
    const double scale = scaleText != nullptr && std::atof(scaleText) >= 1.0 ? std::atof(scaleText) : 1.0;
    const fs::path screen = mDir / "screen.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Qt's platform plugin reads it.
    std::ofstream(screen) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": )" << int(1280 * scale)
                          << R"(, "height": )" << int(1024 * scale) << R"(, "logicalDpi": 96}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
    ::setenv("HOME", (mDir / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (mDir / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (mDir / "cache").c_str(), 1);
    ::setenv("QUORVEX_DEMO_DEVICE_DIR", mDevice.c_str(), 1);
    // The program's own defaults, as scripts/run.sh leaves them: no test redirections.
    for (const char* name : {"QUORVEX_REGISTRY_FILE", "QUORVEX_REGISTRY_MACHINE_FILE", "QUORVEX_RUNTIME_DIR"})
        ::unsetenv(name);
}

Journey::~Journey() = default;

// Marks one step of the journey. Steps nest, as AcceptLicence calls WaitForPopup and Click, and
// the outermost one alone records its call site: a failure then points at the journey's own line
// and not into a helper here.
Journey::Step::Step(Journey& journey, const CallSite& where) : mJourney(journey)
{
    if (mJourney.mStepDepth++ == 0)
        mJourney.mWhere = where;
}

// Runs while an Abort unwinds as well, so the depth is back at 0 when Steps goes on to end the
// program.
Journey::Step::~Step()
{
    --mJourney.mStepDepth;
}

// Collects lines that Run writes into the area file, so it must be called before Run. Each call
// brings its own section header, and the value goes in as it stands: quotes that it needs are the
// caller's to add, as OwnServicePort does.
void Journey::SetConfig(const std::string& section, const std::string& key, const std::string& value)
{
    mAreaLines += "[" + section + "]\n" + key + " = " + value + "\n";
}

// Runs the program on the calling thread and returns its exit code, or -1 when this process has
// already run a journey. The order after RunProgram matters: mExitCode is stored before mEnded is
// set, so that WaitForEnd finds the code, and the join follows because the steps may be waiting
// for mEnded.
int Journey::Run(const std::function<void(Journey&)>& steps, const std::vector<std::string>& arguments)
{
    if (g_programStarted.exchange(true))
    {
        ADD_FAILURE() << "one journey per process: run a single test case (--gtest_filter)";
        return -1;
    }
    if (!mAreaLines.empty())
    {
        // Everything as it stands but the area file, which gains the journey's values.
        const fs::path runtime = mDir / "runtime";
        fs::create_directories(runtime / "config");
        for (const fs::directory_entry& entry : fs::directory_iterator(mRuntime))
        {
            // The config folder must be a real one here: linked as a whole, it would carry the
            // write to area.cfg below into the source tree.
            if (entry.path().filename() != "config")
                fs::create_symlink(entry.path(), runtime / entry.path().filename());
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(mRuntime / "config"))
        {
            if (entry.path().filename() != "area.cfg")
                fs::create_symlink(entry.path(), runtime / "config" / entry.path().filename());
        }
        std::ifstream original(mRuntime / "config" / "area.cfg");
        // Both streams close with this block, before the program starts and reads the file.
        std::ofstream area(runtime / "config" / "area.cfg");
        area << original.rdbuf() << "\n" << mAreaLines;
        mRuntime = runtime;
        ::setenv("QUORVEX_RUNTIME_DIR", mRuntime.c_str(), 1);
    }
    // This moves the whole process, so relative paths used by the steps resolve in the runtime
    // folder too.
    fs::current_path(mRuntime);
    std::vector<std::string> words{"quorvex"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, which must not grow or change from here on. The
    // closing null is what C expects after the last argument; the count passed to the program
    // leaves it out.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The steps are captured by reference, which holds because the join below comes before Run
    // returns.
    std::thread user([this, &steps] { Steps(steps); });
    const int code = RunProgram(int(words.size()), argv.data());
    mExitCode = code;
    mEnded = true;
    user.join();
    // Every text the journey met is in the language packs. The install pages also hand versions and
    // sizes ("2026.Q1", "35 gigabytes") to the translator: data, not texts, passed over here.
    std::string missing;
    auto figure = [](const std::u16string& key)
    {
        const size_t at = !key.empty() && key[0] == u'-' ? 1 : 0; // "-107 kilobytes": a size change
        // A key of "-" alone has at = 1 and size 1, so it fails the size test and still counts as
        // a missing text; an empty key does too.
        return key.size() > at && key[at] >= u'0' && key[at] <= u'9';
    };
    for (const std::u16string& key : Localization::GetInstance().GetLoggedMissingKeys())
        if (!figure(key))
            missing += "\n  \"" + QString::fromStdU16String(key).toStdString() + "\"";
    EXPECT_TRUE(missing.empty()) << "texts missing from the language pack:" << missing;
    return code;
}

// The body of the journey's thread. Fail has already reported an Abort, so it is swallowed; other
// standard exceptions are reported here, since one that left the thread would terminate the
// process. EndProgram follows in each of these cases, because Run stays inside RunProgram until
// the program quits.
void Journey::Steps(const std::function<void(Journey&)>& steps)
{
    // The program makes its Qt application early in its start.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStepWaitMs);
    // Looking at mEnded stops the wait early when the program returns without having made an
    // application.
    while (QCoreApplication::instance() == nullptr && !mEnded && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    try
    {
        if (QCoreApplication::instance() == nullptr)
            Fail("the program made no Qt application");
        steps(*this);
    }
    catch (const Abort&)
    {
    }
    catch (const std::exception& error)
    {
        mFailed = true;
        ADD_FAILURE() << "journey " << mName << ": " << error.what();
    }
    EndProgram();
}

// Makes RunProgram return, so that Run can join this thread. The quit is queued to the UI thread
// because PostQuitMessage works on the thread that calls it. If the program does not end in time,
// the whole process ends: a stuck thread cannot be stopped from here, and Run would wait for ever.
void Journey::EndProgram()
{
    if (mEnded)
        return;
    // What is left running ends as a quit ends it, without the close questions.
    PostToUi([] { PostQuitMessage(0); });
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kEndWaitMs);
    while (!mEnded && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    if (!mEnded)
    {
        std::fprintf(stderr, "journey %s: the program did not end within %d ms of its quit\n", mName.c_str(),
                     kEndWaitMs);
        std::fflush(stderr);
        ExitNow();
    }
}

// Records a failure without throwing, for callers that are about to leave the process and for
// Fail. Inside a step the failure carries the line that Step recorded; outside one mWhere may
// belong to a step long finished, so it is not used.
void Journey::Report(const std::string& message)
{
    mFailed = true;
    if (mStepDepth > 0)
        ADD_FAILURE_AT(mWhere.file_name(), int(mWhere.line())) << "journey " << mName << ": " << message;
    else
        ADD_FAILURE() << "journey " << mName << ": " << message;
}

// The way out when the UI thread is stuck: _Exit waits for no thread and runs no exit handlers,
// which might block behind it.
void Journey::ExitNow()
{
    // No destructor runs after this: the journey's folders go first.
    std::error_code ignored;
    fs::remove_all(mDir.Path(), ignored);
    // _Exit need not flush the streams, so a report still in a buffer could be lost without these
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Does not return, and callers rely on that: after a failed PostToUi they would otherwise wait for
// an answer nobody gives. Call it on the journey's thread, where Steps catches the Abort.
void Journey::Fail(const std::string& message)
{
    // The report comes first because it sets mFailed, which makes SavePicture wait 5 seconds at
    // most and come back empty instead of ending the process.
    Report(message);
    if (!mEnded)
    {
        const std::string picture = SavePicture("failed", false);
        if (!picture.empty())
            std::fprintf(stderr, "journey %s: the screen at the failure: %s\n", mName.c_str(),
                         picture.c_str());
    }
    throw Abort{};
}

// Queues fn and returns at once. True means queued, not run: the program may end before its loop
// reaches fn, so a caller that needs the outcome must wait for a sign that fn gives. Calls start
// in the order they were posted, which lets a later call serve as a barrier for earlier ones.
bool Journey::PostToUi(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (mEnded || app == nullptr)
        return false;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    return true;
}

// Runs fn on the UI thread and waits until it is done; an exception from fn travels through the
// promise and is thrown again by get. Because fn is held by reference, this method must not unwind
// while the call may still run, so a timeout ends the process. Called on the UI thread itself, it
// would wait for its own loop.
void Journey::RunOnUi(const std::function<void()>& fn, const std::string& what)
{
    // The closure holds a share of the promise too, as set_value may still be finishing on the UI
    // thread when the wait here is over.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!PostToUi(
            [&fn, done]
            {
                try
                {
                    fn();
                    done->set_value();
                }
                catch (...)
                {
                    done->set_exception(std::current_exception());
                }
            }))
        Fail("the program ended before " + what);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kUiAnswerMs);
    // Waiting in short slices, not once for the whole time, lets the end of the program be noticed
    // within about 40 ms.
    while (finished.wait_for(std::chrono::milliseconds(kPollMs)) != std::future_status::ready)
    {
        if (mEnded)
            Fail("the program ended before " + what);
        if (Clock::now() >= deadline)
        {
            // The call still holds the step's state: nothing can be unwound safely.
            Report("the UI thread did not answer within " + std::to_string(kUiAnswerMs) + " ms (" + what +
                   ")");
            std::fflush(stdout);
            ExitNow();
        }
    }
    finished.get();
}

// Asks the test at least once, even with waitMs at 0, and looks at the clock only after it has
// failed, so a late answer that holds still counts. The test may write to the caller's locals,
// because RunOnUi does not come back while it runs.
void Journey::WaitUntil(const std::string& what, const std::function<bool()>& test, int waitMs,
                        CallSite where)
{
    Step step(*this, where);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;)
    {
        bool holds = false;
        RunOnUi([&] { holds = test(); }, what);
        if (holds)
            return;
        if (Clock::now() >= deadline)
            Fail("waited " + std::to_string(waitMs) + " ms for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

void Journey::WaitForMainFrame(int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitUntil(
        "the main frame with its document",
        []
        {
            // This is asked while the program is still starting, so the globals may yet be null.
            // The document matters as well as the frame, because FindControl reaches the current
            // view through it.
            return IsMainFrameReady() && g_pMainFrame != nullptr && g_pMainFrame->IsWindowVisible() &&
                   g_pMainDoc != nullptr && g_pMainDoc->GetFrame() != nullptr;
        },
        waitMs);
}

// Only the popup that TopPopup picks counts, so one lying beneath another does not end the wait.
// The handle is set anew at each try and so belongs to the try that held.
HWND Journey::WaitForPopup(UINT templateId, int waitMs, CallSite where)
{
    Step step(*this, where);
    HWND popup = nullptr;
    WaitUntil(
        "popup " + std::to_string(templateId) + " on top",
        [&]
        {
            CDialog* top = TopPopup();
            popup = top != nullptr && top->GetTemplateId() == templateId ? top->GetSafeHwnd() : nullptr;
            return popup != nullptr;
        },
        waitMs);
    return popup;
}

// Looks through the top-level windows instead of asking TopPopup, so a popup that is covered or
// disabled by another still counts as open. The wait holds at once if the popup has not appeared
// yet: wait for it to show first.
void Journey::WaitForPopupGone(UINT templateId, int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitUntil(
        "popup " + std::to_string(templateId) + " to close",
        [templateId]
        {
            for (QWidget* top : QApplication::topLevelWidgets())
            {
                auto* dialog = dynamic_cast<CDialog*>(ui_qt::WindowOf(top));
                if (dialog != nullptr && top->isVisible() && dialog->GetTemplateId() == templateId)
                    return false;
            }
            return true;
        },
        waitMs);
}

void Journey::WaitForView(int viewId, int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitUntil(
        "view " + std::to_string(viewId) + " shown",
        [viewId]
        {
            CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
            CWnd* view = views != nullptr ? views->GetCurrentView() : nullptr;
            // The right id is not enough: the view's window must also be visible, or the searches
            // through FindVisible would find nothing in it.
            return views != nullptr && views->GetCurrentViewId() == viewId && view != nullptr &&
                   view->IsWindowVisible();
        },
        waitMs);
}

// With enabled false a disabled control is good enough. The handle tells how things stood at that
// moment; the page may change before it is used, which is why Click checks again.
HWND Journey::WaitForControl(int id, bool enabled, int waitMs, CallSite where)
{
    Step step(*this, where);
    HWND control = nullptr;
    WaitUntil(
        Describe(id) + (enabled ? " shown and enabled" : " shown"),
        [&]
        {
            CWnd* found = FindControl(id);
            control =
                found != nullptr && (!enabled || found->IsWindowEnabled()) ? found->GetSafeHwnd() : nullptr;
            return control != nullptr;
        },
        waitMs);
    return control;
}

void Journey::WaitForText(const std::u16string& text, int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitUntil(
        "the text \"" + Narrow(text) + "\"",
        [&]
        {
            // While a popup is up, the same text in the main frame behind it does not count.
            CWnd* root = TopPopup();
            if (root == nullptr)
                root = g_pMainFrame;
            return FindText(root, text) != nullptr;
        },
        waitMs);
}

void Journey::AcceptLicence(CallSite where)
{
    Step step(*this, where);
    constexpr UINT kLicencePopup = 236;
    WaitForPopup(kLicencePopup);
    Click(1240);
    // As long as the popup is up, FindControl searches it and not the main frame, so later steps
    // would look in the wrong window.
    WaitForPopupGone(kLicencePopup);
    WaitForMainFrame();
}

// The time given covers the popup's appearing; the click and the closing have their own default
// waits.
void Journey::DeleteExpiredContent(int waitMs, CallSite where)
{
    constexpr int kExpiredDeleteId = 1051; // the popup's Delete button
    Step step(*this, where);
    WaitForPopup(CPopupCleanExpired::IDD, waitMs);
    Click(kExpiredDeleteId);
    WaitForPopupGone(CPopupCleanExpired::IDD);
}

void Journey::TypeInto(int id, const std::u16string& text, CallSite where)
{
    Step step(*this, where);
    Click(id);
    // Type sends its keys to whichever widget has the focus, so keys sent before the click has
    // moved it would land in another field.
    WaitUntil("the focus in field " + std::to_string(id),
              [id] { return CWnd::GetFocus() == FindControl(id); });
    Type(text);
}

void Journey::DeclineSystemUpdate(int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitForPopup(CRootSwUpdateProgressView::IDD, waitMs);
    // Without this wait an offer of another version would be declined unnoticed.
    WaitForText(u"Navigation software 9.5");
    Click(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE);
    WaitForPopupGone(CRootSwUpdateProgressView::IDD);
}

// Answers three questions, each once, in whatever order the program asks them. All three must
// come, and waitMs applies anew to each: with 1000 the second may appear up to a second after the
// first is answered. The flags keep a popup that was already answered from being taken for the
// next question.
void Journey::AnswerDeviceQuestions(int waitMs, CallSite where)
{
    Step step(*this, where);
    bool vinAnswered = false, expiredAnswered = false, updateAnswered = false;
    while (!vinAnswered || !expiredAnswered || !updateAnswered)
    {
        UINT top = 0;
        WaitUntil(
            "the vehicle-number, the expired-content or the system-files update popup on top",
            [&]
            {
                CDialog* popup = TopPopup();
                top = popup != nullptr ? popup->GetTemplateId() : 0;
                return (!vinAnswered && top == CPopupVinDop::IDD) ||
                       (!expiredAnswered && top == CPopupCleanExpired::IDD) ||
                       (!updateAnswered && top == CRootSwUpdateProgressView::IDD);
            },
            waitMs);
        if (top == CPopupCleanExpired::IDD)
        {
            DeleteExpiredContent();
            expiredAnswered = true;
            continue;
        }
        if (top == CRootSwUpdateProgressView::IDD)
        {
            DeclineSystemUpdate();
            updateAnswered = true;
            continue;
        }
        // The wait lets three popups through and two are handled above, so this one asks for the
        // vehicle number.
        AnswerVehicleNumber();
        vinAnswered = true;
    }
}

void Journey::AnswerVehicleNumber(const std::u16string& vin, const std::u16string& date, CallSite where)
{
    Step step(*this, where);
    constexpr int kVinEdit = 1335, kDateEdit = 1338, kOk = 1;
    TypeInto(kVinEdit, vin);
    TypeInto(kDateEdit, date);
    Click(kOk);
    // The confirmation of both values, then the offer for a date long ago.
    WaitForPopup(CMessageDialog::IDD);
    // Both boxes use the same template, so the text tells which one is up; going by the template
    // alone, the second click could hit the first box.
    WaitForText(vin);
    Click(CMessageDialog::IDC_YES);
    WaitForText(u"free annual");
    Click(CMessageDialog::IDC_OK);
    WaitForPopupGone(CMessageDialog::IDD);
}

void Journey::CloseStandIn(const std::u16string& name, int waitMs, CallSite where)
{
    Step step(*this, where);
    WaitUntil(
        "the stand-in \"" + Narrow(name) + "\" on top",
        [&name]
        {
            auto* popup = dynamic_cast<CNotAvailablePopup*>(TopPopup());
            return popup != nullptr && popup->GetPopupName() == name;
        },
        waitMs);
    ClickButton(u"Close");
    WaitForPopupGone(CNotAvailablePopup::IDD);
}

// Watches mEnded without asking the UI thread, whose loop no longer answers once the program is
// ending. The code returned is the one Run stored just before it set the flag.
int Journey::WaitForEnd(int waitMs, CallSite where)
{
    Step step(*this, where);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!mEnded)
    {
        if (Clock::now() >= deadline)
            Fail("waited " + std::to_string(waitMs) + " ms for the program to end");
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return mExitCode;
}

void Journey::Click(int id, CallSite where)
{
    Step step(*this, where);
    // A page may disable the control again between the wait and the click (a
    // refresh that revalidates it): a user clicks once it is enabled again.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStepWaitMs);
    for (;;)
    {
        // The id is looked up anew in each round, as a rebuilt page may give the control another
        // handle.
        const HWND control = WaitForControl(id, true);
        CRect client;
        OnUi([&] { ::GetClientRect(control, &client); });
        // The point counts from the control's own corner: a client area of 80 x 24 is clicked at
        // (40, 12).
        if (TryClickAt(control, client.CenterPoint()))
            return;
        if (Clock::now() >= deadline)
            Fail("the window to click went away or was disabled");
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

// Unlike Click this does not try again: a button that is disabled between the wait and the click
// fails the step.
void Journey::ClickButton(const std::u16string& text, CallSite where)
{
    Step step(*this, where);
    HWND button = nullptr;
    WaitUntil("a button \"" + Narrow(text) + "\" shown and enabled",
              [&]
              {
                  CWnd* found = FindButton(text);
                  button = found != nullptr && found->IsWindowEnabled() ? found->GetSafeHwnd() : nullptr;
                  return button != nullptr;
              });
    CRect client;
    OnUi([&] { ::GetClientRect(button, &client); });
    ClickAt(button, client.CenterPoint());
}

void Journey::ClickAt(HWND window, POINT point, CallSite where)
{
    Step step(*this, where);
    if (!TryClickAt(window, point))
        Fail("the window to click went away or was disabled");
}

// False means that the window was gone, hidden or disabled and nothing was clicked. True is given
// before the mouse events are sent, so it does not say that the click has been handled: callers
// wait for what the click should bring about.
bool Journey::TryClickAt(HWND window, POINT point)
{
    // The lookup is answered before the click itself, which may open a popup
    // whose loop runs inside it: the next steps are served from that loop.
    auto found = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = found->get_future();
    if (!PostToUi(
            [window, point, found]
            {
                QWidget* widget = WidgetOrNull(window);
                const bool usable = widget != nullptr && widget->isVisible() && widget->isEnabled();
                // From here the journey's thread may go on. The closure holds only copies and a
                // share of the promise, so the click may run on long after TryClickAt has
                // returned.
                found->set_value(usable);
                if (!usable)
                    return;
                QPoint at(point.x, point.y);
                // A scrolled text takes the pointer on its viewport, as the window system delivers it.
                if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
                {
                    // With a viewport that starts at (1, 1) in its area, the point (10, 10)
                    // becomes (9, 9). A point on the border or on a scroll bar falls outside the
                    // viewport and stays with the area.
                    const QPoint inside = area->viewport()->mapFrom(area, at);
                    if (area->viewport()->rect().contains(inside))
                        widget = area->viewport(), at = inside;
                }
                QTest::mouseMove(widget, at);
                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
            }))
        Fail("the program ended before a click");
    if (answer.wait_for(std::chrono::milliseconds(kUiAnswerMs)) != std::future_status::ready)
        Fail("the UI thread took no click");
    return answer.get();
}

void Journey::Type(const std::u16string& text, CallSite where)
{
    Step step(*this, where);
    const QString keys = QString::fromStdU16String(text);
    if (!PostToUi(
            [keys]
            {
                // Without a focused widget the text goes nowhere, so the focus has to be set
                // first, as TypeInto does.
                if (QWidget* focus = QApplication::focusWidget())
                    QTest::keyClicks(focus, keys);
            }))
        Fail("the program ended before typing");
    // Keys are delivered in order with whatever is asked next.
    RunOnUi([] {}, "typing");
}

// Returns once the key press is queued. A popup opened by the key may run its loop inside that
// call, and later steps are then served from there.
void Journey::Key(Qt::Key key, Qt::KeyboardModifiers modifiers, CallSite where)
{
    Step step(*this, where);
    if (!PostToUi(
            [key, modifiers]
            {
                QWidget* focus = QApplication::focusWidget();
                if (focus == nullptr)
                    focus = QApplication::activeWindow();
                if (focus != nullptr)
                    QTest::keyClick(focus, key, modifiers);
            }))
        Fail("the program ended before a key press");
}

// Shows the top popup when there is one and the main frame otherwise; ScreenshotMainWindow takes
// the frame even with a popup above it.
std::string Journey::Screenshot(const std::string& name, CallSite where)
{
    Step step(*this, where);
    const std::string path = SavePicture(name, false);
    if (path.empty())
        Fail("no picture \"" + name + "\" could be saved");
    return path;
}

std::string Journey::ScreenshotMainWindow(const std::string& name, CallSite where)
{
    Step step(*this, where);
    const std::string path = SavePicture(name, true);
    if (path.empty())
        Fail("no picture \"" + name + "\" of the main window could be saved");
    return path;
}

// Returns the path of the picture, or an empty string when none was written. The number counts the
// tries, failed ones included, so files sort in the order they were asked for: the third, named
// "map", becomes "03-map.png".
std::string Journey::SavePicture(const std::string& name, bool mainWindow)
{
    char number[16];
    std::snprintf(number, sizeof(number), "%02d-", ++mPictures);
    const std::string path = (mShots / (number + name + ".png")).string();
    // Shared with the call, which may still run after a failure gave up on it.
    auto saved = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = saved->get_future();
    auto save = [path, mainWindow, saved]
    {
        CWnd* window = mainWindow ? nullptr : TopPopup();
        if (window == nullptr)
            window = g_pMainFrame;
        bool written = false;
        if (window != nullptr)
        {
            const QImage picture = ui_test::RenderWindow(*window);
            written = !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
        }
        // The promise is also set when there is no window to draw, so that the waiting thread gets
        // its answer at once.
        saved->set_value(written);
    };
    if (!PostToUi(save))
        return {};
    // At a failure the UI thread may be what is stuck: wait briefly, never end the process for it.
    const int waitMs = mFailed ? 5000 : kUiAnswerMs;
    if (answer.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
    {
        // After a failure the caller may be Fail, which must still get to throw its Abort.
        if (mFailed)
            return {};
        Report("the UI thread did not answer within " + std::to_string(waitMs) + " ms (the picture " + name +
               ")");
        std::fflush(stdout);
        ExitNow();
    }
    return answer.get() ? path : std::string();
}

// Finds the modal dialog that takes the user's input now, or null. The active window wins; when no
// candidate is active, the last one in Qt's list stands in. Disabled windows are left out, as a
// modal dialog can disable the one beneath it. It reads widgets, so it belongs on the UI thread,
// like the searches built on it.
CDialog* Journey::TopPopup()
{
    CWnd* main = AfxGetMainWnd();
    CDialog* last = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (!top->isVisible() || !top->isEnabled())
            continue;
        // Modeless windows above the frame (the server banner, alerts) take no input of their own.
        auto* dialog = dynamic_cast<CDialog*>(ui_qt::WindowOf(top));
        if (dialog == nullptr || dialog == main || !dialog->IsModal())
            continue;
        if (top == QApplication::activeWindow())
            return dialog;
        last = dialog;
    }
    return last;
}

// Searches where a user could click. A modal popup shuts off what lies behind it, so a miss there
// is final. Without one the current view goes before the whole frame: an id used in both is taken
// from the view.
CWnd* Journey::FindControl(int id)
{
    if (CDialog* popup = TopPopup())
        return FindId(popup, id);
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    if (CWnd* found = FindId(views != nullptr ? views->GetCurrentView() : nullptr, id))
        return found;
    return FindId(g_pMainFrame, id);
}

// Searches the same places in the same order as FindControl. Part of a label is enough, so "Close"
// also matches "Close all", and the first match is returned even when it is disabled.
CWnd* Journey::FindButton(const std::u16string& text)
{
    auto button = [&text](CWnd* w)
    { return dynamic_cast<CButton*>(w) != nullptr && TextOf(w).find(text) != std::u16string::npos; };
    if (CDialog* popup = TopPopup())
        return FindVisible(popup, button);
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    if (CWnd* found = FindVisible(views != nullptr ? views->GetCurrentView() : nullptr, button))
        return found;
    return FindVisible(g_pMainFrame, button);
}

// Looks at the text of one window at a time, so a sentence spread over two controls is not found.
CWnd* Journey::FindText(CWnd* root, const std::u16string& text)
{
    return FindVisible(root, [&text](CWnd* w) { return TextOf(w).find(text) != std::u16string::npos; });
}

std::u16string Journey::TextOf(const CWnd* window)
{
    CString text;
    // A null window reads as an empty text, so callers need no test of their own.
    if (window != nullptr)
        window->GetWindowText(text);
    return std::u16string(text.c_str());
}

// Looks once and does not wait, which suits a test handed to WaitUntil on the UI thread.
bool Journey::BoxSays(const std::u16string& text)
{
    CDialog* popup = TopPopup();
    return popup != nullptr && popup->GetTemplateId() == CMessageDialog::IDD &&
           FindText(popup, text) != nullptr;
}

namespace
{
// A port nobody listens on now.
int FreePort()
{
    // The address leaves the port at 0, which makes the system choose a free one at the bind;
    // getsockname then reads it back. The probe is closed so that a service can take the port. A
    // failure gives 0.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}
} // namespace

// Call this before the journey's Run, which writes the setting to the area file. A result of 0
// means that no port was found and the configured address was left alone.
int OwnServicePort(Journey& journey)
{
    const int port = FreePort();
    if (port != 0)
        journey.SetConfig("service", "url", "\"http://127.0.0.1:" + std::to_string(port) + "/\"");
    return port;
}

// The caller owns the service and must keep it as long as the program is to reach it. An empty
// result from Start counts as a failure, which is recorded without stopping the test, so callers
// have to check for null.
std::unique_ptr<DemoService> StartDemoService(int port, int bytesPerSecond)
{
    auto service = std::make_unique<DemoService>();
    if (service->Start(DemoService::DefaultDataDir(), uint16_t(port)).isEmpty())
    {
        ADD_FAILURE() << "the demo service did not start: " << service->LastError().toStdString();
        return nullptr;
    }
    service->SetRateLimit(bytesPerSecond);
    return service;
}

namespace
{
// Guards g_browsed, as Browse and Browsed may be called on different threads.
std::mutex g_browsedLock;
std::vector<std::u16string> g_browsed;
} // namespace

// Opens nothing: it keeps the address for Browsed and reports success, so the caller carries on as
// if a page had opened.
bool Browse(const std::u16string& url)
{
    std::lock_guard hold(g_browsedLock);
    g_browsed.push_back(url);
    return true;
}

// The copy is made under the lock, so it can be read at leisure while more addresses come in. They
// stand in the order of the calls, repeated ones included.
std::vector<std::u16string> Browsed()
{
    std::lock_guard hold(g_browsedLock);
    return g_browsed;
}

// A key that cannot be opened and a value that cannot be read both give nullopt, which keeps them
// apart from a stored 0.
std::optional<DWORD> UserRegistryDword(const char16_t* key, const char16_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG read =
        RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is judged, so the handle is released when the read fails too.
    RegCloseKey(handle);
    if (read != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::u16string> UserRegistryString(const char16_t* key, const char16_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    char16_t text[512] = {};
    // One character is held back (1022 of 1024 bytes), so the zeroed buffer still ends in a null
    // when the stored text comes without one.
    DWORD size = sizeof(text) - sizeof(char16_t);
    const LONG read = RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(handle);
    if (read != ERROR_SUCCESS)
        return std::nullopt;
    return std::u16string(text);
}

// Reads the regular files under root whole into memory, keyed by their path relative to root, so
// two states of a folder can be handed to TreeDifferences. A missing root gives an empty map, just
// as an empty folder does; folders themselves leave no entry.
std::map<std::string, std::string> FileTree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        // Files named ".made" are passed over at any depth, so they do not show up as differences.
        if (!entry.is_regular_file() || entry.path().filename() == ".made")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Takes a as the earlier state and b as the later one. With a = {x: 1, y: 2} and b = {y: 3, z: 4}
// the result is "x (gone)", "y (changed)", "z (added)": first what a holds, in path order, then
// what is new in b. An empty result means equal trees.
std::vector<std::string> TreeDifferences(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b)
{
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : a)
    {
        const auto other = b.find(path);
        if (other == b.end())
            paths.push_back(path + " (gone)");
        else if (other->second != bytes)
            paths.push_back(path + " (changed)");
    }
    for (const auto& [path, bytes] : b)
    {
        if (a.count(path) == 0)
            paths.push_back(path + " (added)");
    }
    return paths;
}

} // namespace e2e
