/*
 * Writes log lines to a file, each as a length followed by an enciphered record. Write redacts the
 * text, then either queues it while the file or the cipher is missing, or drains the queue and
 * appends the line through WriteOneLocked. Open provides the cipher, directory and file; after
 * Close, lines are queued again. mLock guards all of these, while mLevelsLock guards the levels
 * and is taken inside mLock, never the other way round. MODULE_LOG_SINK passes a module's records
 * on to the program's logger.
 */
#include "baselib/debugtools/session_logger.h"
#include "baselib/text/char_helpers.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "baselib/datetime/systemtime.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/iblowfish_factory.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/module_services.h"
#include "baselib/registration/rk_global_object_server.h"
#include "baselib/text/format.h"
#include "baselib/text/secret_filter.h"
#include "baselib/thread/ticks.h"

const SESSION_LOG_KEY SESSION_LOG_DEFAULT_KEY = {0x51, 0x76, 0x78, 0x2D, 0x53, 0x65, 0x73, 0x73,
                                                 0x69, 0x6F, 0x6E, 0x4C, 0x6F, 0x67, 0x2D, 0x31};

namespace
{

tm LocalNow()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
}

void WriteU32(IROOT_FILE* file, uint32_t value)
{
    // The low byte goes first on any machine: 0x120 is written as 20 01 00 00.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    file->Write(bytes, 4);
}

} // namespace

SESSION_LOGGER::~SESSION_LOGGER()
{
    // Close leaves the cipher alone, so it is freed here.
    Close();
    delete mCipher;
}

void SESSION_LOGGER::Open(const WSTRING& directory, int level)
{
    SESSION_LOG_KEY key;
    {
        CRITICAL_SECTION_LOCKER locker(mLock);
        // The key is copied once, so the cipher and the header written below agree even if
        // SetCipherKey runs in between.
        key = mKey;
    }
    // Components are acquired outside the lock: making one may log, and a
    // thread logging meanwhile would otherwise wait on us while we wait on it.
    IBLOWFISH* cipher = nullptr;
    {
        AUTOGCOM<IBLOWFISHFACTORY> factory;
        // Without a factory the cipher stays null, and Write goes on queueing.
        if (factory)
            cipher = factory->CreateCipher(key.data(), uint32_t(key.size()));
    }
    IROOTDIR* root = nullptr;
    {
        AUTOGCOM<IROOTDIR_FACTORY> factory;
        if (factory)
            root = factory->OpenDirectory(directory, 0, 1, 0);
    }

    CRITICAL_SECTION_LOCKER locker(mLock);
    // The header below names this key, so no earlier cipher may outlive it.
    delete mCipher;
    mCipher = cipher;
    {
        std::unique_lock<std::shared_mutex> levels(mLevelsLock);
        mDefaultLevel = level;
    }
    delete mRoot;
    mRoot = root;
    // The name is made once and survives Close, so a later Open uses the same name again. On 5
    // March at 14:07:09 it is rk_0305_140709.zvl.
    if (mFileName.IsEmpty())
    {
        const tm now = LocalNow();
        mFileName = Format(u"rk_%02d%02d_%02d%02d%02d.zvl", now.tm_mon + 1, now.tm_mday, now.tm_hour,
                           now.tm_min, now.tm_sec);
    }
    // A file that is already open stays in use, even when the directory has just been replaced.
    if (mFile == nullptr && mRoot != nullptr)
        mFile = mRoot->OpenFile(UTF8_PATH(PATH(mFileName)), ROOT_FILE_MODE_WRITE, ROOT_FILE_FLAGS_KEEP);
    if (mFile != nullptr)
    {
        // Each Open appends the key's length and the key behind what the file already holds, and
        // the records that follow use that key. One file can therefore contain several such
        // headers.
        mFile->Seek(0, ROOT_SEEK_END);
        WriteU32(mFile, uint32_t(key.size()));
        mFile->Write(key.data(), uint32_t(key.size()));
        mFile->Flush();
    }
}

void SESSION_LOGGER::Close()
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    // The file goes before the directory object that opened it. The cipher, the file name and the
    // queue are kept.
    delete mFile;
    mFile = nullptr;
    delete mRoot;
    mRoot = nullptr;
}

void SESSION_LOGGER::Write(const LOG_RECORD& record)
{
    const char* channel = record.channel != nullptr ? record.channel : "";
    // The files go into error reports: a secret a line carries never reaches them.
    const std::string filtered = RedactSecrets(record.text != nullptr ? record.text : "");
    const char* text = filtered.c_str();
    CRITICAL_SECTION_LOCKER locker(mLock);
    // A file without a cipher would hold the text in the clear: queue instead.
    if (mFile == nullptr || mCipher == nullptr)
    {
        // A full queue gives up its oldest line and counts it, so the newest lines survive.
        if (mQueue.size() >= MAX_QUEUED_RECORDS)
        {
            mQueue.pop_front();
            ++mDropped;
        }
        // text points into a local string, so the queue needs its own copy.
        mQueue.push_back({CSTRING(text), CSTRING(channel), record.level});
        return;
    }
    // Queued lines are older than this one and have to go first to keep the order.
    WriteQueuedLocked();
    WriteOneLocked(record.level, channel, text);
}

void SESSION_LOGGER::WriteQueuedLocked()
{
    // The note comes before the queue because the dropped lines were older than those still
    // waiting. It passes the level filter like any other line.
    if (mDropped > 0)
    {
        char note[96];
        FormatToBuffer(note, sizeof(note), "%u earlier log lines were dropped while the log was closed",
                       unsigned(mDropped));
        mDropped = 0;
        WriteOneLocked(2, "main", note);
    }
    while (!mQueue.empty())
    {
        // The record is moved out first, since pop_front destroys the element.
        const QUEUED queued = std::move(mQueue.front());
        mQueue.pop_front();
        WriteOneLocked(queued.level, queued.channel.c_str(), queued.text.c_str());
    }
}

void SESSION_LOGGER::WriteOneLocked(int level, const char* channel, const char* text)
{
    // A higher number is less important: at a limit of 3, levels 1 to 3 are written and 4 is
    // skipped. Queued lines are filtered here too, by the levels in force when they are written.
    if (level > GetLevel(channel))
        return;
    // The time and the thread are those of the write, so a queued line shows when and by whom the
    // queue was drained.
    const tm now = LocalNow();
    const char* threadName = g_pThreadServer != nullptr ? g_pThreadServer->GetCurrentThreadName() : "";
    const size_t whole = FormatToBuffer(
        mBuffer, sizeof(mBuffer), " %s | %02d.%02d %02d:%02d:%02d | %04d %-17s | %-12s | %s\n",
        LevelTag(level), now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
        int(THREAD::GetCurrentThreadId()), threadName != nullptr ? threadName : "", channel, text);
    // A longer line is recorded as its first MAX_RECORD_BYTES bytes.
    const uint32_t length = uint32_t(std::min(whole, MAX_RECORD_BYTES));
    if (mFile == nullptr || mCipher == nullptr)
        return;
    // The length is written unenciphered, so a reader knows how many bytes to decipher and where
    // the next record starts.
    WriteU32(mFile, length);
    // The buffer is enciphered in place, so the plain text is no longer in it when it is written.
    mCipher->Encipher(mBuffer, length, 0);
    mFile->Write(mBuffer, length);
    mFile->Flush();
}

void SESSION_LOGGER::SetLevel(int level, const char* channel)
{
    std::unique_lock<std::shared_mutex> levels(mLevelsLock);
    // A null channel sets the level for channels that have none of their own.
    if (channel == nullptr)
        mDefaultLevel = level;
    else
        mChannelLevels[CSTRING(channel)] = level;
}

int SESSION_LOGGER::GetLevel(const char* channel)
{
    // The shared lock lets several threads look up levels at once; SetLevel and Open take it
    // exclusively.
    std::shared_lock<std::shared_mutex> levels(mLevelsLock);
    if (channel != nullptr)
    {
        auto it = mChannelLevels.find(CSTRING(channel));
        if (it != mChannelLevels.end())
            return it->second;
    }
    return mDefaultLevel;
}

WSTRING SESSION_LOGGER::GetLogDirectory()
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    return mRoot != nullptr ? mRoot->GetPath() : WSTRING();
}

void SESSION_LOGGER::DeleteOldLogs(int count)
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    if (mRoot == nullptr || count < 1)
        return;
    DIR_LISTING* listing = mRoot->Enumerate(UTF8_PATH("."), CSTRING("*.zvl"));
    if (listing == nullptr)
        return;
    // Oldest first; of equal times the later-listed entry goes first.
    std::vector<const DIR_ENTRY*> entries;
    for (auto it = listing->rbegin(); it != listing->rend(); ++it)
        entries.push_back(&*it);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DIR_ENTRY* a, const DIR_ENTRY* b)
                     { return FileTimeToU64(a->lastWrite) < FileTimeToU64(b->lastWrite); });
    // The newest count files stay: with five files and a count of 3, indexes 0 and 1 are deleted.
    // Adding on the left avoids an unsigned subtraction that would wrap when there are fewer files
    // than count.
    for (size_t i = 0; i + size_t(count) < entries.size(); ++i)
        mRoot->DeleteFile(UTF8_PATH(entries[i]->relativePath));
    // The entries point into the listing, so it is freed only after the last deletion.
    delete listing;
}

void SESSION_LOGGER::SetCipherKey(const SESSION_LOG_KEY& key)
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    // The running cipher keeps the old key; the new one takes effect at the next Open.
    mKey = key;
}

SESSION_LOG_KEY SESSION_LOGGER::GetCipherKey()
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    return mKey;
}

bool SESSION_LOGGER::SetCipherKeyText(const WSTRING& text)
{
    // Two hex digits are needed for each key byte, no more and no fewer.
    if (text.GetLength() != int(2 * SESSION_LOG_KEY().size()))
        return false;
    // The digits are decoded into a local key, so a bad digit halfway leaves the current key
    // untouched. The pair 4F gives 4 * 16 + 15 = 79.
    SESSION_LOG_KEY key;
    for (size_t i = 0; i < key.size(); ++i)
    {
        const int high = CheckedHexDigitValue(text[int(2 * i)]),
                  low = CheckedHexDigitValue(text[int(2 * i + 1)]);
        if (high < 0 || low < 0)
            return false;
        key[i] = uint8_t(high * 16 + low);
    }
    SetCipherKey(key);
    return true;
}

const char* SESSION_LOGGER::LevelTag(int level)
{
    // Each tag is four characters wide, which keeps the columns of the log aligned.
    switch (level)
    {
    case 1:
        return "(ee)";
    case 2:
        return "(ww)";
    case 3:
    case 4:
    case 5:
        return "    ";
    default:
        return " ?? ";
    }
}

WSTRING SESSION_LOGGER::GetFileName()
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    return mFileName;
}

size_t SESSION_LOGGER::GetQueuedCount()
{
    CRITICAL_SECTION_LOCKER locker(mLock);
    return mQueue.size();
}

namespace
{

// The program's logger, looked up once; the lookup is given back at exit.
struct LOGGER_LINK
{
    // Acquire comes before Get, and the destructor's Release pairs with it.
    LOGGER_LINK()
    {
        RK_GLOBAL_OBJECT_SERVER::Acquire();
        logger = static_cast<IRK_LOGGER*>(RK_GLOBAL_OBJECT_SERVER::Get());
    }
    ~LOGGER_LINK() { RK_GLOBAL_OBJECT_SERVER::Release(); }
    IRK_LOGGER* logger = nullptr;
};

} // namespace

void MODULE_LOG_SINK::Write(const LOG_RECORD& record)
{
    // The link is made at the first record and then kept. If that look-up finds no logger, this
    // and later records are ignored.
    static LOGGER_LINK link;
    if (link.logger != nullptr)
        link.logger->Write(record);
}
