/*
 * Fetches a JSON manifest, compares its version number with the running program's and, on request,
 * downloads, checks and starts the offered installer. Callers and the download thread write their
 * results into a shared core under its lock, then post a call that copies them into the models on
 * the UI thread. A check stores the manifest that a later start uses; a start without one reads it
 * first. The running version must be set before a check: until then it counts as 0 and every valid
 * manifest is newer.
 */
#include "selfupdate_component.h"

#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <list>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../install/install_files.h"
#include "../install/service_client.h"
#include "../json_number.h"
#include "backend/zevr_config.h"
#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/isysmodel.h"
#include "baselib/lumcore/module_services.h"
#include "baselib/platform/process.h"
#include "baselib/records/rkvariant.h"
#include "live_set.h"
#include "update_common.h"

namespace backend_detail
{

namespace
{

// 536870912 bytes. A manifest naming a larger size is rejected before its installer is requested.
constexpr uint64_t kMaxInstaller = 512ull << 20;

// The texts a failed download ends with: keys of the language packs.
constexpr const char* kNotDownloaded =
    "The program update could not be downloaded. Please check your connection and try again.";
constexpr const char* kNotStored = "The program update could not be stored in the working folder.";
constexpr const char* kNoRoom =
    "The program update could not be stored: there is not enough free space in the working folder.";
constexpr size_t kMaxManifest = 64 * 1024;

// Uppercase digits fail here, so the caller lowers the text first. The 64 digits stand for the 32
// bytes of a SHA-256.
bool IsHex64(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Changes ASCII letters only, whatever the locale; the bytes of multi-byte UTF-8 characters stay
// as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string ConfigText(const char* key, const char16_t* fallback)
{
    RkStringVariant value(fallback);
    return U16ToUtf8(ZEVR_GetConfigData("selfupdate", key, value).AsString());
}

// The running program's version, as the shell tells it from the build.
struct RUNNING_VERSION
{
    std::mutex lock;
    uint32_t number = 0;
    std::string text;
};
RUNNING_VERSION& Running()
{
    // Built on first use, so it is ready even for a caller that runs during static initialization.
    static RUNNING_VERSION running;
    return running;
}
uint32_t RunningVersionNumber()
{
    std::lock_guard<std::mutex> hold(Running().lock);
    return Running().number;
}
std::string RunningVersionText()
{
    std::lock_guard<std::mutex> hold(Running().lock);
    return Running().text;
}

// Guards Launcher(). Download copies the launcher under it and calls the copy after letting go.
std::mutex& LauncherLock()
{
    static std::mutex lock;
    return lock;
}
// Empty until SetLauncher fills it, and an empty one makes Download use StartProcess.
SELF_UPDATE_LAUNCHER& Launcher()
{
    static SELF_UPDATE_LAUNCHER launcher;
    return launcher;
}

// Started installers live until the process ends: the program closes soon after.
ZEVSTATUS StartProcess(const std::string& installer)
{
    // Covers the list only; the process is started before it is taken.
    static std::mutex lock;
    static std::list<std::unique_ptr<PROCESS>> started;
    // The path is split into name and folder: "/w/selfupdate/1.4.2/setup.run" gives "setup.run"
    // and "/w/selfupdate/1.4.2".
    const std::filesystem::path path(installer);
    auto process = std::make_unique<PROCESS>(false, ToWide(path.filename().string()),
                                             PATH(ToWide(path.parent_path().string())), WSTRING());
    int result = process->Start();
    if (result != PROCESS::DONE)
    {
        // A copy of the general error with its own message, which StatusText then prefers over the
        // status name.
        ZEVSTATUS status = ZEVSTATUS_SYSTEM_ERROR;
        status.message = ToWide("the installer could not be started (" + std::to_string(result) + ")");
        return status;
    }
    std::lock_guard<std::mutex> hold(lock);
    started.push_back(std::move(process));
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

} // namespace

// The reason must be empty on entry, because an empty reason is what counts as success below. The
// output is written only when every check has passed, so a rejected manifest leaves it as it was.
bool ParseSelfUpdateManifest(const std::string& body, SELF_UPDATE_MANIFEST& out, std::string& why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    // Text that is not JSON gives a null document, so it ends here just like a top-level array.
    if (!document.isObject())
    {
        why = "the manifest is not a JSON object";
        return false;
    }
    const QJsonObject manifest = document.object();
    // A missing installer, or one that is not an object, becomes an empty object; its empty fields
    // then fail the checks below.
    const QJsonObject installer = manifest.value("installer").toObject();
    SELF_UPDATE_MANIFEST parsed;
    parsed.version = manifest.value("version").toString().toStdString();
    const std::optional<int64_t> number = JsonWholeNumber(manifest.value("version_number"), 1, UINT32_MAX);
    // Missing or not a boolean counts as not mandatory.
    parsed.mandatory = manifest.value("mandatory").toBool(false);
    parsed.packageName = manifest.value("package_name").toString().toStdString();
    parsed.file = installer.value("file").toString().toStdString();
    const std::optional<int64_t> size = JsonWholeNumber(installer.value("size"), 1, int64_t(kMaxInstaller));
    parsed.sha256 = Lower(installer.value("sha256").toString().toStdString());
    parsed.url = installer.value("url").toString().toStdString();
    // The chain keeps the first rule broken, so the reason names one problem even when several
    // fields are bad.
    if (!JsonWholeNumber(manifest.value("format"), 1, 1))
        why = "the manifest's format is not 1";
    else if (!IsSafeName(parsed.version) || !number)
        why = "the manifest's version is not a plain name with a number of 1 .. 4294967295";
    else if (!IsSafeName(parsed.file) || !size)
        why = "the installer needs a plain file name and a size of 1 byte .. 512 MiB";
    else if (!IsHex64(parsed.sha256))
        why = "the installer's sha256 is not 64 hex digits";
    std::string resolved;
    // Resolved only when the earlier checks left no reason. An empty url is refused before the
    // call.
    if (why.empty() &&
        (parsed.url.empty() || SERVICE_CLIENT::Instance().Resolve(parsed.url, resolved).Failed()))
        why = "the installer's url is not an http(s) address";
    if (!why.empty())
        return false;
    parsed.url = resolved;
    // Both numbers hold a value here, since the chain rejected missing ones, and the upper limit
    // of 4294967295 makes the cast to 32 bits lossless.
    parsed.versionNumber = uint32_t(*number);
    parsed.size = uint64_t(*size);
    // The package name is optional: version "1.4.2" without one is shown as "1.4.2".
    if (parsed.packageName.empty())
        parsed.packageName = parsed.version;
    out = std::move(parsed);
    return true;
}

// The component's state, shared with the calls it posts to the UI thread; the
// models are made, changed and removed on the UI thread only.
struct SELF_UPDATE::CORE
{
    // Guards the manifest, state, progress and message. The current version is written once in the
    // constructor, before the UI call that reads it is issued.
    std::mutex lock;
    bool haveManifest = false;
    SELF_UPDATE_MANIFEST manifest;
    int32_t state = SELF_UPDATE_IDLE;
    double progress = 0;
    std::string message;
    std::string currentVersion;

    // UI thread only.
    MULTI_MODEL* parent = nullptr; // "pellora"
    MULTI_MODEL* tree = nullptr;   // "selfupdate"
    // This and the pointers below belong to the tree through AddOwnedModel; they are kept so that
    // Publish can set the values directly.
    TYPED_MODEL<WSTRING>* packageName = nullptr;
    TYPED_MODEL<int64_t>* downloadSize = nullptr;
    TYPED_MODEL<double>* downloadProgress = nullptr;
    TYPED_MODEL<WSTRING>* statusMessage = nullptr;
    TYPED_MODEL<int32_t>* stateModel = nullptr;
    TYPED_MODEL<WSTRING>* current = nullptr;
    TYPED_MODEL<WSTRING>* offered = nullptr;

    // The models take the values current when this runs (UI thread).
    void Publish()
    {
        // Null until the constructor's UI call has built the tree, and for good if there was no
        // system model. The values then simply stay in the core.
        if (tree == nullptr)
            return;
        // The values are copied under the lock and set after its release, so a handler run by
        // SetValue can call back into methods that take this non-recursive lock.
        std::unique_lock<std::mutex> hold(lock);
        const WSTRING name = ToWide(haveManifest ? manifest.packageName : std::string());
        const int64_t size = haveManifest ? int64_t(manifest.size) : 0;
        const WSTRING version = ToWide(haveManifest ? manifest.version : std::string());
        const WSTRING text = ToWide(message);
        const double fraction = progress;
        const int32_t now = state;
        hold.unlock();
        packageName->SetValue(name);
        downloadSize->SetValue(size);
        offered->SetValue(version);
        stateModel->SetValue(now);
        // The message before the progress: a viewer ending on a full bar
        // must not miss a failure set with it.
        statusMessage->SetValue(text);
        downloadProgress->SetValue(fraction);
    }
};

namespace
{

// On the UI thread Publish runs inside this call and takes the core's lock, so callers must
// release that lock first. The weak pointer lets a queued call outlive the component and do
// nothing. Several queued calls each publish the values of the moment they run, not of the moment
// they were posted.
void Post(const std::weak_ptr<SELF_UPDATE::CORE>& weak)
{
    RunOnUiThread(
        [weak]
        {
            if (std::shared_ptr<SELF_UPDATE::CORE> core = weak.lock())
                core->Publish();
        });
}

// Null when neither the global nor the repository is set; the constructor then builds no models.
ISYSMODEL* SystemModel()
{
    if (g_pSysModel != nullptr)
        return g_pSysModel;
    return g_pRepository != nullptr ? g_pRepository->Get<ISYSMODEL>() : nullptr;
}

} // namespace

void SELF_UPDATE::StopAll()
{
    // The set's lock is held for the whole loop, so a component being destroyed elsewhere waits in
    // Remove until its turn here is over. Components are stopped and joined one after another.
    LIVE_SET<SELF_UPDATE>::Get().ForEach(
        [](SELF_UPDATE& update)
        {
            update.StopUpdate();
            update.WaitForDownload();
        });
}

SELF_UPDATE::SELF_UPDATE() : mCore(std::make_shared<CORE>())
{
    LIVE_SET<SELF_UPDATE>::Get().Add(this);
    // Copied once: a later SetRunningVersion changes the comparison but not the version this
    // component shows.
    mCore->currentVersion = RunningVersionText();
    std::weak_ptr<CORE> weak = mCore;
    // Runs at once on the UI thread and is queued from any other. The weak pointer is checked
    // before the component's address is used, since a queued call may come after its end.
    RunOnUiThread(
        [weak, this]
        {
            std::shared_ptr<CORE> core = weak.lock();
            ISYSMODEL* system = SystemModel();
            if (!core || system == nullptr || system->GetRoot() == nullptr)
                return;
            MULTI_MODEL* root = system->GetRoot();
            // An existing "pellora" node is reused, and one is made only when the root has none.
            // The number beside each name is its length, so both change together.
            auto* parent =
                dynamic_cast<MULTI_MODEL*>(root->GetModel(MULTI_MODEL_TYPE, NAME_VIEW("pellora", 7)));
            if (parent == nullptr)
            {
                parent = new MULTI_MODEL();
                root->AddOwnedModel(parent, NAME_VIEW("pellora", 7));
            }
            auto* tree = new MULTI_MODEL();
            core->packageName = new TYPED_MODEL<WSTRING>(WSTRING());
            core->downloadSize = new TYPED_MODEL<int64_t>(0);
            core->downloadProgress = new TYPED_MODEL<double>(0.0);
            core->statusMessage = new TYPED_MODEL<WSTRING>(WSTRING());
            core->stateModel = new TYPED_MODEL<int32_t>(SELF_UPDATE_IDLE);
            core->current = new TYPED_MODEL<WSTRING>(ToWide(core->currentVersion));
            core->offered = new TYPED_MODEL<WSTRING>(WSTRING());
            tree->AddOwnedModel(core->packageName, NAME_VIEW("package_name", 12));
            tree->AddOwnedModel(core->downloadSize, NAME_VIEW("download_size", 13));
            tree->AddOwnedModel(core->downloadProgress, NAME_VIEW("download_progress", 17));
            tree->AddOwnedModel(core->statusMessage, NAME_VIEW("status_message", 14));
            tree->AddOwnedModel(core->stateModel, NAME_VIEW("state", 5));
            tree->AddOwnedModel(core->current, NAME_VIEW("current_version", 15));
            tree->AddOwnedModel(core->offered, NAME_VIEW("new_version", 11));
            tree->AddOwnedModel(MakeCallModel(this, &SELF_UPDATE::OnStartCall),
                                NAME_VIEW("start_update", 12));
            tree->AddOwnedModel(MakeCallModel(this, &SELF_UPDATE::OnStopCall), NAME_VIEW("stop_update", 11));
            parent->RemoveModel(NAME_VIEW("selfupdate", 10));
            parent->AddOwnedModel(tree, NAME_VIEW("selfupdate", 10));
            core->parent = parent;
            core->tree = tree;
            // Brings in what was stored before the tree existed, such as the result of a check
            // that ended while this call was queued.
            core->Publish();
        });
}

// Leaving the set comes first, so StopAll can no longer reach this object. The thread is joined
// before the members it uses go away.
SELF_UPDATE::~SELF_UPDATE()
{
    LIVE_SET<SELF_UPDATE>::Get().Remove(this);
    StopUpdate();
    WaitForDownload();
    // The tree calls into this object: it goes with it (the component ends
    // with the framework, on the UI thread).
    if (mCore->parent != nullptr)
        mCore->parent->RemoveModel(mCore->tree);
}

bool SELF_UPDATE::IsUpdateAvailable()
{
    {
        std::lock_guard<std::mutex> hold(mCore->lock);
        // While a download runs, the answer comes from the stored manifest and nothing is fetched,
        // so neither the state nor the manifest is changed under it.
        if (mCore->state == SELF_UPDATE_DOWNLOADING || mCore->state == SELF_UPDATE_VERIFYING)
            return mCore->haveManifest;
        mCore->state = SELF_UPDATE_CHECKING;
    }
    Post(mCore);
    return CheckManifest(false);
}

// Blocks the calling thread for the fetch, without holding the lock. A failed fetch or a bad
// manifest counts as no newer version: the state becomes up to date and the reason goes to the log
// only. With downloading set, the state is left alone so that it keeps saying a download runs.
bool SELF_UPDATE::CheckManifest(bool downloading)
{
    std::string url, body, why;
    SELF_UPDATE_MANIFEST manifest;
    ZEVSTATUS status =
        SERVICE_CLIENT::Instance().Resolve(ConfigText("manifest", u"/selfupdate/manifest.json"), url);
    if (status.Succeeded())
        status = SERVICE_CLIENT::Instance().Fetch(url, kMaxManifest, body);
    bool parsed = status.Succeeded() && ParseSelfUpdateManifest(body, manifest, why);
    if (status.Failed())
        why = StatusText(status);
    if (!parsed)
        DebugLog({"selfupdate", 2, __FILE__}, "no program update: %s (%s)", why.c_str(),
                 UrlForLog(url).c_str());
    // Strictly greater: with 1.4.2 running (10402), a manifest number of 10402 offers nothing and
    // 10403 does.
    const bool newer = parsed && manifest.versionNumber > RunningVersionNumber();
    {
        std::lock_guard<std::mutex> hold(mCore->lock);
        mCore->haveManifest = newer;
        // A manifest that is not newer is dropped, so its number and mandatory flag are never
        // reported.
        mCore->manifest = newer ? manifest : SELF_UPDATE_MANIFEST();
        if (!downloading)
            mCore->state = newer ? SELF_UPDATE_AVAILABLE : SELF_UPDATE_UP_TO_DATE;
        mCore->message.clear();
        mCore->progress = 0;
    }
    Post(mCore);
    return newer;
}

uintptr_t SELF_UPDATE::GetMandatoryFlag()
{
    std::lock_guard<std::mutex> hold(mCore->lock);
    return mCore->haveManifest && mCore->manifest.mandatory ? 1 : 0;
}

// The offered version's number, not the running one's; 0 when nothing newer is known.
unsigned long SELF_UPDATE::GetVersionNumber()
{
    std::lock_guard<std::mutex> hold(mCore->lock);
    return mCore->haveManifest ? mCore->manifest.versionNumber : 0;
}

int32_t SELF_UPDATE::GetState()
{
    std::lock_guard<std::mutex> hold(mCore->lock);
    return mCore->state;
}

// Holds text only after a failed update; a new start or a finished check clears it.
WSTRING SELF_UPDATE::GetStatusMessage()
{
    std::lock_guard<std::mutex> hold(mCore->lock);
    return ToWide(mCore->message);
}

void SELF_UPDATE::SetRunningVersion(uint32_t major, uint32_t minor, uint32_t patch)
{
    std::lock_guard<std::mutex> hold(Running().lock);
    // 1.4.2 becomes 1 * 10000 + 4 * 100 + 2 = 10402. Minor and patch must stay below 100 for the
    // order to hold, and the manifest's numbers must be built the same way.
    Running().number = major * 10000 + minor * 100 + patch;
    Running().text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

void SELF_UPDATE::SetLauncher(SELF_UPDATE_LAUNCHER launcher)
{
    // A download that has already copied the old launcher still uses it.
    std::lock_guard<std::mutex> hold(LauncherLock());
    Launcher() = std::move(launcher);
}

// Success means only that a download is running; how it ends shows in the state and message. The
// thread lock is held throughout, so two callers cannot both join and replace the thread.
ZEVSTATUS SELF_UPDATE::StartUpdate()
{
    std::lock_guard<std::mutex> threadHold(mThreadLock);
    {
        std::lock_guard<std::mutex> hold(mCore->lock);
        if (mCore->state == SELF_UPDATE_DOWNLOADING || mCore->state == SELF_UPDATE_VERIFYING)
            return ZEVSTATUS_SYSTEM_SUCCESS;
        // Set here and not in the new thread, so the next caller already finds the download
        // running and starts no second one.
        mCore->state = SELF_UPDATE_DOWNLOADING;
        mCore->message.clear();
        mCore->progress = 0;
    }
    // A finished thread stays joinable, and assigning over a joinable std::thread ends the
    // program.
    if (mThread.joinable())
        mThread.join();
    // Cleared only after the previous run has ended, which might otherwise miss its own stop.
    mCancel = false;
    Post(mCore);
    mThread = std::thread([this] { Download(); });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void SELF_UPDATE::StopUpdate()
{
    // Returns without waiting. The transfer gets a pointer to this flag, and Download tests it
    // again between its steps.
    mCancel = true;
}

// Must not be called from the download thread, which would join itself, nor with the core's lock
// held, which that thread needs to finish.
void SELF_UPDATE::WaitForDownload()
{
    std::lock_guard<std::mutex> threadHold(mThreadLock);
    if (mThread.joinable())
        mThread.join();
}

void SELF_UPDATE::OnStartCall()
{
    StartUpdate();
}

void SELF_UPDATE::OnStopCall()
{
    StopUpdate();
}

// The body of the download thread. Each way out goes through the end function, so the state does
// not stay at downloading or verifying, which would block later starts.
void SELF_UPDATE::Download()
{
    DOWNLOAD_COUNT counted;
    std::shared_ptr<CORE> core = mCore;
    // The message is the user's text, which the popup translates; what went
    // wrong in detail goes to the log only.
    auto end = [&](int32_t state, const std::string& message, double progress, const std::string& detail = {})
    {
        {
            std::lock_guard<std::mutex> hold(core->lock);
            core->state = state;
            core->message = message;
            core->progress = progress;
        }
        if (!message.empty())
            DebugLog({"selfupdate", 1, __FILE__}, "program update: %s%s%s", message.c_str(),
                     detail.empty() ? "" : " ", detail.c_str());
        Post(core);
    };

    SELF_UPDATE_MANIFEST manifest;
    bool have = false;
    {
        std::lock_guard<std::mutex> hold(core->lock);
        have = core->haveManifest;
        manifest = core->manifest;
    }
    if (!have)
    {
        // Started without a check: read the manifest first.
        CheckManifest(true);
        std::lock_guard<std::mutex> hold(core->lock);
        have = core->haveManifest;
        manifest = core->manifest;
    }
    // Still false after the check above when the service could not be read or offers nothing
    // newer.
    if (!have)
        return end(SELF_UPDATE_FAILED, "No program update is available from the service.", 0);

    // With an empty folder the path below would become "/selfupdate", at the root of the file
    // system.
    if (WorkingDirUtf8().empty())
        return end(SELF_UPDATE_FAILED, kNotStored, 0, "(no working folder)");
    std::error_code error;
    std::filesystem::create_directories(WorkingDirUtf8() + "/selfupdate", error);
    const TREE_WRITER updates(WorkingDirUtf8() + "/selfupdate");
    // For example "1.4.2/setup.run". Both parts passed IsSafeName when the manifest was parsed.
    const std::string name = manifest.version + "/" + manifest.file;
    const std::string installer = updates.PathOf(name);
    if (std::string why = updates.MakeFolders(name); !why.empty())
        return end(SELF_UPDATE_FAILED, kNotStored, 0, "(" + why + ")");
    // With the error argument this does not throw, and a file that is not there is no error.
    std::filesystem::remove(installer, error);
    DOWNLOAD_JOB job;
    job.url = manifest.url;
    job.partPath = updates.PartOf(name);
    job.expectedSize = manifest.size;
    job.cancel = &mCancel;
    std::string sha256;
    job.sha256 = &sha256;
    // The size is at least 1, so the division is defined: 50 of 200 bytes give 0.25, and all 200
    // give 0.99.
    job.progress = [&](uint64_t done)
    {
        {
            std::lock_guard<std::mutex> hold(core->lock);
            // A full bar ends the popup: it waits for the check and the start.
            core->progress = std::min(0.99, double(done) / double(manifest.size));
        }
        Post(core);
    };
    ZEVSTATUS status = SERVICE_CLIENT::Instance().Download(job);
    // Tested before the status, so a transfer the user stopped is shown as stopped and not as
    // failed.
    if (mCancel)
        return end(SELF_UPDATE_STOPPED, std::string(), 0);
    if (status.Failed())
    {
        // Lack of space and a file that could not be opened are problems of the working folder;
        // other failures get the text about the connection.
        const bool noRoom = status.code == ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE.code;
        const bool notWritten = noRoom || status.code == ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code;
        return end(SELF_UPDATE_FAILED, noRoom ? kNoRoom : notWritten ? kNotStored : kNotDownloaded, 0,
                   "(" + StatusText(status) + ")");
    }

    {
        std::lock_guard<std::mutex> hold(core->lock);
        // Counts as busy just like downloading, so a start or check during verification changes
        // nothing.
        core->state = SELF_UPDATE_VERIFYING;
    }
    Post(core);
    // Code that will run: the hash taken while the bytes came, and once more
    // over the file as it lies on the disk now; only a match is placed and run.
    bool mismatch = sha256 != manifest.sha256;
    // A wrong streamed hash skips the placing altogether. Otherwise PlaceVerified reports through
    // the flag whether the file's hash differs, which keeps a damaged file apart from one that
    // could not be stored.
    std::string why = mismatch ? std::string("the streamed checksum does not match")
                               : updates.PlaceVerified(name, manifest.sha256, std::string(), &mismatch);
    if (mismatch)
    {
        updates.RemovePart(name);
        return end(
            SELF_UPDATE_FAILED,
            "The downloaded program update is damaged: its checksum does not match. It was not started.", 0);
    }
    // Reached only without a mismatch. The mode gives the owner alone read, write and execute
    // rights; an empty reason here means chmod was what failed.
    if (!why.empty() || ::chmod(installer.c_str(), 0700) != 0)
        return end(SELF_UPDATE_FAILED, kNotStored, 0, "(" + (why.empty() ? "chmod failed" : why) + ")");

    // Copied so that the launcher runs without the lock and SetLauncher need not wait for it.
    SELF_UPDATE_LAUNCHER launcher;
    {
        std::lock_guard<std::mutex> hold(LauncherLock());
        launcher = Launcher();
    }
    // The last test of the flag: a stop that comes after this does not hold back the installer.
    if (mCancel)
        return end(SELF_UPDATE_STOPPED, std::string(), 0);
    status = launcher ? launcher(installer) : StartProcess(installer);
    if (status.Failed())
        return end(SELF_UPDATE_FAILED, "The program update could not be started.", 0,
                   "(" + StatusText(status) + ")");
    DebugLog({"selfupdate", 3, __FILE__}, "program update %s started", manifest.version.c_str());
    // The one place that sets a full bar, which ends the popup, so it comes only after the
    // installer has started.
    end(SELF_UPDATE_STARTED, std::string(), 1.0);
}

} // namespace backend_detail
