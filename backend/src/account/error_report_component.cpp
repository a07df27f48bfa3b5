/*
 * Packs an error report into a zip archive and sends it to a service. BuildReport writes the
 * status, notes and newest logs to a "reports" folder and returns the file's name; Upload takes
 * that name, adds the caller's record to the same archive and posts it. StartUploadReport does the
 * same on a thread of its own, which uses the object and so must be joined before the object goes.
 * mLock guards the folder map and the list of upload threads, and a separate lock guards the log
 * folder shared by all reports.
 */
#include "error_report_component.h"
#include "live_set.h"

#include <unistd.h>
#include <zip.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../install/service_client.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/secret_filter.h"
#include "update_common.h"

namespace backend_detail
{

namespace
{

namespace fs = std::filesystem;

// The largest archive read into memory for an upload, 8 MiB.
constexpr size_t kMaxUpload = 8u << 20;

std::mutex& LogDirLock()
{
    static std::mutex lock;
    return lock;
}
std::string& LogDir()
{
    static std::string folder;
    return folder;
}

// The newest "*.zvl" files of folder, newest first, within the caps.
std::vector<fs::path> NewestLogs(const std::string& folder)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the report simply has no or fewer logs.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        // is_regular_file follows links, so a link to a file would pass it; the separate symlink
        // test keeps files from outside the folder out of the report.
        if (it->path().extension() == ".zvl" && it->is_regular_file(error) && !it->is_symlink(error))
            found.emplace_back(it->last_write_time(error), it->path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> logs;
    uint64_t total = 0;
    for (const auto& [time, path] : found)
    {
        const uint64_t size = fs::file_size(path, error);
        // Skips instead of stopping, so an older, smaller log can still fill the space left. With
        // a cap of 100 and sizes 60, 50 and 30, the first and the third are taken.
        if (error || logs.size() >= ERROR_REPORT::kMaxLogs || total + size > ERROR_REPORT::kMaxLogBytes)
            continue;
        total += size;
        logs.push_back(path);
    }
    return logs;
}

bool AddText(zip_t* archive, const char* name, const std::string& text)
{
    // libzip reads the buffer at zip_close, when the caller's string may be gone, so it gets a
    // copy, made with malloc because libzip releases it with free. The extra byte keeps an empty
    // text from asking for 0 bytes, which may return null.
    void* copy = std::malloc(text.size() + 1);
    if (copy == nullptr)
        return false;
    std::memcpy(copy, text.data(), text.size());
    zip_source_t* source = zip_source_buffer(archive, copy, text.size(), 1);
    if (source == nullptr)
    {
        std::free(copy);
        return false;
    }
    // From here the source owns the copy, so a failure frees the source alone; on success the
    // archive owns both. Overwriting lets a repeated Upload replace the earlier info.json instead
    // of failing on the duplicate name.
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
    {
        zip_source_free(source);
        return false;
    }
    return true;
}

// Pads to eight digits: 0x1F gives "0000001F", a form that IsStatusText accepts.
std::string Hex8(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", code);
    return text;
}

bool IsStatusText(const std::string& text)
{
    // The cast matters because isxdigit is undefined for negative values, which a plain char above
    // 127 can have.
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

} // namespace

void ERROR_REPORT::SetLogDirectory(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(LogDirLock());
    LogDir() = folder;
}

ERROR_REPORT::ERROR_REPORT()
{
    LIVE_SET<ERROR_REPORT>::Get().Add(this);
}

void ERROR_REPORT::JoinAll()
{
    LIVE_SET<ERROR_REPORT>::Get().ForEach([](ERROR_REPORT& report) { report.JoinUploads(); });
}

ERROR_REPORT::~ERROR_REPORT()
{
    // Leaves the set first, so that JoinAll no longer finds an object that is going away, then
    // waits for the threads that still use it.
    LIVE_SET<ERROR_REPORT>::Get().Remove(this);
    JoinUploads();
}

// Takes the list out under mLock and joins without it: Upload takes mLock at its start, so a join
// with the lock held could wait forever.
void ERROR_REPORT::JoinUploads()
{
    std::vector<UPLOAD> uploads;
    {
        std::lock_guard<std::mutex> hold(mLock);
        uploads.swap(mUploads);
    }
    for (UPLOAD& upload : uploads)
        upload.thread.join();
}

// Returns true and sets reportName only when the archive is complete on disk; otherwise the
// partial file is removed and reportName stays as it was.
bool ERROR_REPORT::BuildReport(WSTRING& reportName, const WSTRING& workingDir, const ZEVSTATUS& status,
                               const WSTRING& message, bool activeSync)
{
    static std::atomic<int> sequence{0};
    const std::string working = ToUtf8(workingDir).empty() ? WorkingDirUtf8() : ToUtf8(workingDir);
    const std::string folder = working + "/reports";
    std::error_code error;
    fs::create_directories(folder, error);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The time has whole seconds, so the process id and the running number keep names apart within
    // one second. ZIP_EXCL below makes an existing file an error instead of adding to it.
    const std::string name = "report-" + now.toString("yyyyMMdd-HHmmss").toStdString() + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(++sequence) + ".zip";
    const std::string path = folder + "/" + name;

    int zipError = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &zipError);
    if (archive == nullptr)
    {
        DebugLog({"report", 1, __FILE__}, "cannot make the error report %s (%d)", path.c_str(), zipError);
        return false;
    }
    std::string text = "Error report\n";
    text += "time: " + now.toString(Qt::ISODate).toStdString() + "\n";
    text += "status: " + Hex8(status.code) + " " + RedactSecrets(ToUtf8(status.name)) + "\n";
    text += "status message: " + RedactSecrets(ToUtf8(status.message)) + "\n";
    text += std::string("desktop link: ") + (activeSync ? "yes" : "no") + "\n";
    text += "notes:\n" + RedactSecrets(ToUtf8(message)) + "\n";
    bool ok = AddText(archive, "report.txt", text);
    std::string logs;
    {
        std::lock_guard<std::mutex> hold(LogDirLock());
        logs = LogDir().empty() ? working + "/logs" : LogDir();
    }
    for (const fs::path& log : NewestLogs(logs))
    {
        // A length of -1 takes the file to its end. The contents are read at zip_close, so a log
        // that vanishes before then makes the close fail, and with it the report.
        zip_source_t* source = zip_source_file(archive, log.c_str(), 0, -1);
        const std::string entry = "logs/" + log.filename().string();
        if (source == nullptr || zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
        {
            if (source != nullptr)
                zip_source_free(source);
            ok = false;
        }
    }
    if (zip_close(archive) != 0)
    {
        // A failed zip_close leaves the archive open, and zip_discard releases it without writing.
        zip_discard(archive);
        ok = false;
    }
    if (!ok)
    {
        fs::remove(path, error);
        DebugLog({"report", 1, __FILE__}, "the error report %s could not be written", path.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Upload gets just the name, so the folder is remembered here in case the working
        // directory differs by then. Names not in the map are looked for under the default folder.
        mFolders[name] = folder;
    }
    reportName = ToWide(name);
    return true;
}

ZEVSTATUS ERROR_REPORT::Upload(const std::string& name, const std::string& serviceUrl,
                               const ERROR_REPORT_INFO& info, const std::string& productVersion)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mFolders.find(name);
        folder = found != mFolders.end() ? found->second : WorkingDirUtf8() + "/reports";
    }
    // The length test comes first so that size() - 4 cannot wrap around, and it asks for at least
    // one character before ".zip". The name is checked before it becomes part of a path.
    if (!IsSafeName(name) || name.size() < 5 || name.compare(name.size() - 4, 4, ".zip") != 0)
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    const QUrl base(QString::fromStdString(serviceUrl));
    if (!base.isValid() || (base.scheme() != "http" && base.scheme() != "https") || base.host().isEmpty())
    {
        ZEVSTATUS status = ZEVSTATUS_SERVER_ESERVICE_UNAVAILABLE;
        status.message = ToWide("not an http(s) service address");
        return status;
    }
    const std::string path = folder + "/" + name;

    // The caller's record goes into the archive beside the report.
    const QJsonObject record{{"device_text", QString::fromStdString(RedactSecrets(ToUtf8(info.deviceText)))},
                             {"login_name", QString::fromStdString(ToUtf8(info.loginName))},
                             {"number_1", double(info.number1)},
                             {"number_2", double(info.number2)},
                             {"status", QString::fromStdString(ToUtf8(info.statusCode))},
                             {"product_version", QString::fromStdString(productVersion)}};
    int zipError = 0;
    // Without ZIP_CREATE a missing report is an error instead of a new archive holding nothing but
    // the record.
    zip_t* archive = zip_open(path.c_str(), 0, &zipError);
    if (archive == nullptr)
        return ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND;
    const bool added = AddText(archive, "info.json", QJsonDocument(record).toJson().toStdString());
    if (zip_close(archive) != 0 || !added)
    {
        zip_discard(archive);
        return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    }
    // Read after zip_close, because libzip writes its changes to the file at that point; reading
    // earlier would send the archive without info.json.
    std::optional<std::string> body = ReadWholeFile(path, kMaxUpload);
    if (!body)
        return ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND;

    std::vector<std::pair<std::string, std::string>> headers;
    const std::string status = ToUtf8(info.statusCode);
    // A text that is not eight hex digits is left out of the headers, while info.json carries it
    // in either case.
    if (IsStatusText(status))
        headers.emplace_back("X-Report-Status", status);
    if (IsSafeName(productVersion) && productVersion.size() <= 64)
        headers.emplace_back("X-Product-Version", productVersion);
    // The leading slash makes the path absolute, so a path in the service address is dropped: a
    // base ending in /a/b still gives /upload/report on the same host.
    const std::string url = base.resolved(QUrl("/upload/report")).toString().toStdString();
    std::string answer;
    int http = 0;
    ZEVSTATUS result =
        SERVICE_CLIENT::Instance().Post(url, "application/zip", *body, headers, 64 * 1024, answer, &http);
    // Only 201 proves that the report was stored; another success code, such as a 200 from a page
    // in between, counts as a failure.
    if (result.Succeeded() && http != 201)
        result = ZEVSTATUS_SERVER_EDATA_PROBLEM;
    if (result.Failed())
        DebugLog({"report", 1, __FILE__}, "upload of %s to %s failed: %s (HTTP %d)", name.c_str(),
                 UrlForLog(url).c_str(), StatusText(result).c_str(), http);
    return result;
}

bool ERROR_REPORT::UploadReport(const WSTRING& reportName, const WSTRING& serviceUrl,
                                const ERROR_REPORT_INFO& info, const WSTRING& productVersion)
{
    return Upload(ToUtf8(reportName), ToUtf8(serviceUrl), info, ToUtf8(productVersion)).Succeeded();
}

// Takes over completion, which the thread calls once with the result and then deletes. The return
// value says merely that the thread was started; whether the upload worked is told to completion
// alone.
ZEVSTATUS ERROR_REPORT::StartUploadReport(const WSTRING& reportName, const WSTRING& serviceUrl,
                                          const ERROR_REPORT_INFO& info, const WSTRING& productVersion,
                                          ZEV_COMPLETION_FUNCTOR* completion)
{
    std::lock_guard<std::mutex> hold(mLock);
    for (auto it = mUploads.begin(); it != mUploads.end();)
    {
        // Joining with mLock held is harmless here: done is set as the thread's last step, long
        // after Upload gave the lock back. Clearing finished entries now keeps the list from
        // growing with every upload.
        if (it->done->load())
        {
            it->thread.join();
            it = mUploads.erase(it);
        }
        else
            ++it;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The arguments are captured by value, since the caller's references may be gone before the
    // thread reads them. The flag is shared by thread and list entry, so it outlives whichever
    // ends first.
    std::thread thread(
        [this, name = ToUtf8(reportName), url = ToUtf8(serviceUrl), info, version = ToUtf8(productVersion),
         completion, done]
        {
            ZEVSTATUS status = Upload(name, url, info, version);
            if (completion != nullptr)
            {
                completion->Invoke(status, status.Succeeded() ? 1 : 0, 0);
                delete completion;
            }
            *done = true;
        });
    mUploads.push_back({std::move(thread), done});
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

} // namespace backend_detail
