// The session log: the program's enciphered log files, and the module's log
// sink that hands every log line to it.
//
// A file "rk_MMDD_hhmmss.zvl" (local time of the first Open) is a row of
// blocks, integers 32-bit little-endian:
//   header, at every Open:  16, then the 16 key bytes;
//   record, one per line:   L, then the L bytes of the line enciphered with
//                           the framework's Blowfish key stream at position 0.
// A line reads " tag | MM.DD hh:mm:ss | thread-id thread-name | channel | text\n",
// at most 1,023 bytes (a longer one is cut). The text's secrets are replaced
// first (RedactSecrets): the files go into error reports.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <shared_mutex>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/irk_logger.h"
#include "baselib/thread/native_critical_section.h"

class IBLOWFISH;
class IROOTDIR;
class IROOT_FILE;

using SESSION_LOG_KEY = std::array<uint8_t, 16>;

// The key used unless the setting names another. It is written into every
// file it enciphers, so it hides the text from a casual look, nothing more.
extern const SESSION_LOG_KEY SESSION_LOG_DEFAULT_KEY;

class SESSION_LOGGER final : public IRK_LOGGER
{
public:
    // Records kept while no file is open; beyond it the oldest go, and one
    // line says how many went.
    static constexpr size_t MAX_QUEUED_RECORDS = 1000;
    static constexpr size_t MAX_RECORD_BYTES = 1023;

    SESSION_LOGGER() = default;
    SESSION_LOGGER(const SESSION_LOGGER&) = delete;
    SESSION_LOGGER& operator=(const SESSION_LOGGER&) = delete;
    virtual ~SESSION_LOGGER();

    // Makes the cipher, opens the folder as a root (created when missing) and
    // the log file in it (the same file for the life of the object), and
    // appends a header. Without a cipher factory, a root or a file the lines
    // stay queued.
    void Open(const WSTRING& directory, int level) override;
    // Releases the file and the root; the lines queue again.
    void Close() override;
    // With a file: the queued lines, then this one. Without: queues it.
    void Write(const LOG_RECORD& record) override;
    void SetLevel(int level, const char* channel) override;
    // The channel's level, else the default level (2 at first).
    int GetLevel(const char* channel) override;
    // The root's folder; empty before Open.
    WSTRING GetLogDirectory() override;
    // Keeps the count newest "*.zvl" files of the folder by last write; below 1
    // or without a root nothing happens.
    void DeleteOldLogs(int count) override;

    // The key for the next Open.
    void SetCipherKey(const SESSION_LOG_KEY& key);
    SESSION_LOG_KEY GetCipherKey();
    // The setting's form: 32 hexadecimal digits. False (key unchanged) otherwise.
    bool SetCipherKeyText(const WSTRING& text);

    // The tag of a level: "(ee)", "(ww)", four blanks for 3 to 5, " ?? " otherwise.
    static const char* LevelTag(int level);
    // The log file's name, empty before the first Open.
    WSTRING GetFileName();
    size_t GetQueuedCount();

private:
    struct QUEUED
    {
        CSTRING text;
        CSTRING channel;
        int level;
    };

    void WriteQueuedLocked();
    void WriteOneLocked(int level, const char* channel, const char* text);

    NATIVE_CRITICAL_SECTION mLock;
    std::shared_mutex mLevelsLock;
    int mDefaultLevel = 2;
    std::map<CSTRING, int> mChannelLevels;
    SESSION_LOG_KEY mKey = SESSION_LOG_DEFAULT_KEY;
    IROOTDIR* mRoot = nullptr;
    IROOT_FILE* mFile = nullptr;
    IBLOWFISH* mCipher = nullptr;
    WSTRING mFileName;
    std::deque<QUEUED> mQueue;
    size_t mDropped = 0;
    char mBuffer[MAX_RECORD_BYTES + 1] = {};
};

// The module's sink "RK_FILE_DEBUG_LOG": takes every line and hands it to the
// session logger, which it gets once from the program's "LoggerFactory"
// export. Without one the lines are dropped.
class MODULE_LOG_SINK final : public DEBUG_LOG_SINK
{
public:
    void Flush() override {}
    bool Accept(int level, const char* channel) override { return true; }
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override { return "RK_FILE_DEBUG_LOG"; }
};
