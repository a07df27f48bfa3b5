// Contacts from vCard folders to the device, and the track-log upload.
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../account/update_common.h"
#include "../backend_text.h"
#include "../install/service_client.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_extras.h"
#include "backend/zevr_update.h"
#include "baselib/debugtools/debug_logger.h"
#include "folders_internal.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

constexpr size_t kMaxCardFile = 4u << 20; // one .vcf file
constexpr size_t kMaxContacts = 20000;
constexpr size_t kMaxLogUpload = 8u << 20; // what the upload box takes

// State shared by the public calls and the one contacts thread. lock guards thread, folder and
// lastFolders. The two flags are atomic because Cancelled and IsContactsRunning read them without
// the lock.
struct CONTACTS
{
    std::mutex lock;
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
    std::u16string folder;                // ZEVR_SetContactsFolder
    std::vector<std::string> lastFolders; // the last list's folders, by index
};

CONTACTS& Contacts()
{
    static CONTACTS* contacts = new CONTACTS(); // its thread may outlive the statics
    return *contacts;
}

// Takes the first source that is not empty: the folder from ZEVR_SetContactsFolder, then the
// configured one, then Contacts under HOME. With HOME unset the last becomes /Contacts. The lock
// covers only the first source, not the config lookup.
std::string ContactsRoot()
{
    {
        std::lock_guard<std::mutex> hold(Contacts().lock);
        if (!Contacts().folder.empty())
            return U16ToUtf8(Contacts().folder);
    }
    RkStringVariant none(u"");
    const std::u16string configured = ZEVR_GetConfigData("contacts", "folder", none).AsString();
    if (!configured.empty())
        return U16ToUtf8(configured);
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/Contacts";
}

// The extension is compared in lower case, so card.VCF counts too. is_regular_file follows links,
// which is why a link to a regular file needs the separate is_symlink test to be refused.
bool IsCardFile(const fs::directory_entry& entry)
{
    std::error_code error;
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    return extension == ".vcf" && entry.is_regular_file(error) && !entry.is_symlink(error);
}

// Reads the folder itself, not its subfolders. One that cannot be opened gives an empty list, just
// like one without cards. The sort makes the card order independent of the order in which the file
// system lists files.
std::vector<fs::path> CardFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (IsCardFile(*it))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The cards of a .vcf text, each from "BEGIN:VCARD" to "END:VCARD" with CRLF
// line ends; text outside cards is dropped.
std::vector<std::string> SplitCards(const std::string& text)
{
    std::vector<std::string> cards;
    std::string card;
    bool inside = false;
    size_t start = 0;
    while (start < text.size())
    {
        // A last line without a newline ends at the end of the text, and start then lands past it,
        // which stops the loop. In "A\nB", 3 characters long, the second line runs from 2 to 3 and
        // start becomes 4.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // A second BEGIN before an END throws away the card begun so far, and a card still open
        // when the text ends is not returned. The whole line must equal the marker, in upper or
        // lower case; a trailing space prevents the match.
        if (upper == "BEGIN:VCARD")
        {
            inside = true;
            card.clear();
        }
        if (inside)
            card += line + "\r\n";
        if (inside && upper == "END:VCARD")
        {
            inside = false;
            cards.push_back(card);
        }
    }
    return cards;
}

bool Cancelled()
{
    return Contacts().cancel.load();
}

void FireProgress(uint64_t total, uint64_t done, const ZEVSTATUS& status)
{
    CONTACTS_RESULT_DATA data;
    SetContactsProgress(data, total, done);
    data.status = status;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_DONE, reinterpret_cast<intptr_t>(&data), nullptr);
}

// Gathers the cards of all files before ZEVR_SaveObject is called, so one unreadable file or too
// many cards fails the download before anything is saved. The cards then go out joined as one
// object.
ZEVSTATUS WriteContacts(const std::string& folder)
{
    std::vector<std::string> cards;
    for (const fs::path& file : CardFiles(folder))
    {
        std::optional<std::string> text = ReadWholeFile(file.string(), kMaxCardFile);
        if (!text)
        {
            DebugLog({"backend", 1, __FILE__}, "contacts: cannot read %s", file.c_str());
            return ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED;
        }
        for (std::string& card : SplitCards(*text))
            cards.push_back(std::move(card));
        if (cards.size() > kMaxContacts)
            return ZEVSTATUS_CONTENT_EPARSE_FAILED;
    }
    if (cards.empty())
        return ZEVSTATUS_CONTENT_EEMPTY;
    std::string all;
    for (size_t i = 0; i < cards.size(); ++i)
    {
        if (Cancelled())
            return ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
        all += cards[i];
        // Reports i, the number of cards joined before this one: three cards give 0, 1 and 2 of 3.
        // The report of 3 of 3 comes only after the object was saved.
        FireProgress(cards.size(), i, ZEVSTATUS_SYSTEM_SUCCESS);
    }
    if (Cancelled())
        return ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
    ZEVSTATUS status = ZEVR_SaveObject(all.data(), uint32_t(all.size()), WSTRING(u"contacts/contacts.vcf"));
    if (status.Succeeded())
        FireProgress(cards.size(), cards.size(), ZEVSTATUS_SYSTEM_SUCCESS);
    return status;
}

// Starts work on the contacts thread once the earlier work ended (a listing
// that just called back may still be returning).
bool StartContactsWork(std::function<void()> work)
{
    CONTACTS& contacts = Contacts();
    std::thread previous;
    {
        // The earlier thread is taken out under the lock but joined without it. Its work takes the
        // same lock, for example in ContactsRoot, so joining with the lock held could leave both
        // waiting for good.
        std::lock_guard<std::mutex> hold(contacts.lock);
        previous.swap(contacts.thread);
    }
    if (previous.joinable())
    {
        if (previous.get_id() == std::this_thread::get_id())
        {
            // Called from one of its own callbacks: it keeps running, nothing starts.
            std::lock_guard<std::mutex> hold(contacts.lock);
            contacts.thread.swap(previous);
            return false;
        }
        previous.join();
    }
    std::lock_guard<std::mutex> hold(contacts.lock);
    // Set before the thread exists. If it were set afterwards, short work could clear running
    // first and the flag would then stay true.
    contacts.running = true;
    contacts.cancel = false;
    contacts.thread = std::thread(
        [work = std::move(work)]
        {
            work();
            Contacts().running = false;
        });
    return true;
}

// ---- track logs ------------------------------------------------------------

struct LOG_UPLOAD
{
    // Held by callers while they join. The upload thread does not take it, so that wait cannot
    // deadlock; status is read only after the join.
    std::mutex lock;
    std::thread thread;
    ZEVSTATUS status;
};

LOG_UPLOAD& LogUpload()
{
    static LOG_UPLOAD* upload = new LOG_UPLOAD();
    return *upload;
}

std::string TracklogFolder()
{
    RkStringVariant fallback(u"tracklogs");
    std::string folder = U16ToUtf8(ZEVR_GetConfigData("upload", "tracklog_folder", fallback).AsString());
    return IsSafeRelativePath(folder) ? folder : "tracklogs";
}

// The track-log files below root's log folder: regular files, no links, at
// most kMaxLogUpload bytes together (the newest names kept last).
std::vector<fs::path> TrackLogs(const std::string& root)
{
    std::vector<fs::path> logs;
    std::error_code error;
    const fs::path folder = fs::path(root) / TracklogFolder();
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return logs;
    uint64_t total = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError) ||
            !IsSafeName(it->path().filename().string()))
            continue;
        const uint64_t size = it->file_size(entryError);
        // The limit is 8388608 - 65536 = 8323072 bytes before compression, which leaves 64 KiB for
        // the archive's own headers. A file that does not fit is passed over and the walk goes on,
        // so a smaller one found later can still be taken.
        if (entryError || total + size > kMaxLogUpload - 64 * 1024)
            continue;
        total += size;
        logs.push_back(it->path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

ZEVSTATUS PostLogs(const std::vector<fs::path>& logs)
{
    std::string archivePath = fs::temp_directory_path().string() + "/quorvex-tracklogs-XXXXXX";
    int fd = ::mkstemp(archivePath.data());
    if (fd < 0)
        return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    ::close(fd);
    int zipError = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_TRUNCATE, &zipError);
    bool ok = archive != nullptr;
    for (const fs::path& log : logs)
    {
        if (!ok)
            break;
        // libzip takes over the source once zip_file_add succeeds, so it is freed here only when
        // adding fails. The log's bytes are read when the archive is closed, not at this point.
        zip_source_t* source = zip_source_file(archive, log.c_str(), 0, -1);
        const std::string entry = "tracklogs/" + log.filename().string();
        if (source == nullptr || zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
        {
            if (source != nullptr)
                zip_source_free(source);
            ok = false;
        }
    }
    if (archive != nullptr && (zip_close(archive) != 0 || !ok))
    {
        zip_discard(archive);
        ok = false;
    }
    // The archive is read into memory so that the temporary file can go before the network is
    // used, whether or not building it worked.
    std::optional<std::string> body = ok ? ReadWholeFile(archivePath, kMaxLogUpload) : std::nullopt;
    ::unlink(archivePath.c_str());
    if (!body)
        return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    std::string url, answer;
    ZEVSTATUS status = SERVICE_CLIENT::Instance().Resolve("/upload/log", url);
    int http = 0;
    if (status.Succeeded())
        status = SERVICE_CLIENT::Instance().Post(url, "application/zip", *body, {}, 64 * 1024, answer, &http);
    if (status.Succeeded() && http != 201)
        status = ZEVSTATUS_SERVER_EDATA_PROBLEM;
    if (status.Failed())
        DebugLog({"backend", 1, __FILE__}, "track-log upload to %s failed: %s (HTTP %d)",
                 UrlForLog(url).c_str(), StatusText(status).c_str(), http);
    return status;
}

} // namespace

bool IsContactsRunning()
{
    return Contacts().running.load();
}

} // namespace backend_detail

using namespace backend_detail;

// Each 64-bit count is split into two words, the low one first: a total of 4294967301, which is
// 2^32 + 5, is stored as 5 and 1. ContactsProgressTotal and ContactsProgressDone rely on this
// order.
void SetContactsProgress(CONTACTS_RESULT_DATA& data, uint64_t total, uint64_t done)
{
    data.words[0] = uint32_t(total);
    data.words[1] = uint32_t(total >> 32);
    data.words[2] = uint32_t(done);
    data.words[3] = uint32_t(done >> 32);
    data.words[4] = data.words[5] = data.words[6] = data.words[7] = 0;
}

uint64_t ContactsProgressTotal(const CONTACTS_RESULT_DATA& data)
{
    return uint64_t(data.words[1]) << 32 | data.words[0];
}

uint64_t ContactsProgressDone(const CONTACTS_RESULT_DATA& data)
{
    return uint64_t(data.words[3]) << 32 | data.words[2];
}

void ZEVR_SetContactsFolder(const std::u16string& folder)
{
    std::lock_guard<std::mutex> hold(Contacts().lock);
    Contacts().folder = folder;
}

// The contacts thread writes *out and calls done later, so both must live until then; a cancelled
// listing does neither. Called from one of that thread's own callbacks, it starts nothing, and the
// misuse status goes to done at once and to the caller.
ZEVSTATUS ZEVR_GetOutlookFolders(std::vector<std::u16string>* out, ZEV_COMPLETION_FUNCTOR* done)
{
    if (out == nullptr)
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    const bool started = StartContactsWork(
        [out, done]
        {
            const std::string root = ContactsRoot();
            std::vector<std::string> folders;
            std::vector<std::u16string> names;
            if (!CardFiles(root).empty())
            {
                folders.push_back(root);
                names.push_back(u"Contacts");
            }
            std::vector<fs::path> children;
            std::error_code error;
            for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            {
                std::error_code entryError;
                if (it->is_directory(entryError) && !it->is_symlink(entryError) &&
                    !CardFiles(it->path().string()).empty())
                    children.push_back(it->path());
            }
            std::sort(children.begin(), children.end());
            for (const fs::path& child : children)
            {
                // A name that is not valid UTF-8 is left out of both lists, so an index into the
                // names still finds its folder.
                std::optional<std::u16string> name = Utf8ToU16(child.filename().string());
                if (!name)
                    continue;
                folders.push_back(child.string());
                names.push_back(*name);
            }
            {
                std::lock_guard<std::mutex> hold(Contacts().lock);
                Contacts().lastFolders = folders;
            }
            if (Cancelled())
                return;
            *out = std::move(names);
            if (done != nullptr)
                done->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, reinterpret_cast<intptr_t>(out), 0);
        });
    if (!started)
    {
        if (done != nullptr)
            done->Invoke(ZEVSTATUS_SYSTEM_EMISUSAGE, reinterpret_cast<intptr_t>(out), 0);
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// folderIndex counts in the last list ZEVR_GetOutlookFolders made; an index past its end, or no
// list at all, ends as misuse. It is looked up on the thread, after StartContactsWork has waited
// for an earlier listing to finish.
ZEVSTATUS ZEVR_DownloadContacts(unsigned folderIndex, ZEV_COMPLETION_FUNCTOR* done)
{
    // A failure goes out both as an event and through done, while a success reaches done as
    // ZEVSTATUS_SYSTEM_INFO. A cancelled download reports nothing.
    auto finish = [done](const ZEVSTATUS& status)
    {
        if (Cancelled())
            return;
        if (status.Failed())
            ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_FAILED, intptr_t(status.code), nullptr);
        if (done != nullptr)
            done->Invoke(status.Failed() ? status : ZEVSTATUS(ZEVSTATUS_SYSTEM_INFO), 0, 0);
    };
    const bool started = StartContactsWork(
        [folderIndex, finish]
        {
            std::string folder;
            {
                std::lock_guard<std::mutex> hold(Contacts().lock);
                if (folderIndex < Contacts().lastFolders.size())
                    folder = Contacts().lastFolders[folderIndex];
            }
            if (folder.empty())
                finish(ZEVSTATUS_SYSTEM_EMISUSAGE);
            else if (ZEVSTATUS writable = ZEVR_CheckDeviceWritable(); writable.Failed())
                finish(writable);
            else
                finish(WriteContacts(folder));
        });
    if (!started)
    {
        finish(ZEVSTATUS_SYSTEM_EMISUSAGE);
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Waits for the thread it took out, so once it returns no callback from that thread follows.
// Called from one of the thread's own callbacks it only sets the flag, since a thread cannot join
// itself.
ZEVSTATUS ZEVR_CancelDownloadContacts()
{
    CONTACTS& contacts = Contacts();
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(contacts.lock);
        contacts.cancel = true;
        if (contacts.thread.joinable() && contacts.thread.get_id() != std::this_thread::get_id())
            thread.swap(contacts.thread);
    }
    if (thread.joinable())
        thread.join();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Success means only that the upload was started; its result comes from ZEVR_WaitForLogUpload. A
// second call waits for the earlier upload and its status is then overwritten.
ZEVSTATUS ZEVR_UploadLogs()
{
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    std::vector<fs::path> logs = TrackLogs(U16ToUtf8(device.rootPath));
    if (logs.empty())
        return ZEVSTATUS_CONTENT_EEMPTY;
    LOG_UPLOAD& upload = LogUpload();
    std::lock_guard<std::mutex> hold(upload.lock);
    if (upload.thread.joinable())
        upload.thread.join(); // one upload at a time
    upload.thread = std::thread([logs] { LogUpload().status = PostLogs(logs); });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Can be called again: with no thread left to join, it returns the stored status of the last
// upload.
ZEVSTATUS ZEVR_WaitForLogUpload()
{
    LOG_UPLOAD& upload = LogUpload();
    std::lock_guard<std::mutex> hold(upload.lock);
    if (upload.thread.joinable())
        upload.thread.join();
    return upload.status;
}
