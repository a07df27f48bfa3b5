// The framework's logger interface: what the framework's host calls on the
// logger the program's "LoggerFactory" export hands out. Operations in slot
// order; the host never deletes the logger.
#pragma once

#include "baselib/buffers/string_tmpl.h"

struct LOG_RECORD;

class IRK_LOGGER
{
public:
    // Opens (or reopens) the log in the folder; level becomes the default level.
    virtual void Open(const WSTRING& directory, int level) = 0;
    virtual void Close() = 0;
    // Writes one line (level, channel and text of the record are used).
    virtual void Write(const LOG_RECORD& record) = 0;
    // Null channel: the default level.
    virtual void SetLevel(int level, const char* channel) = 0;
    virtual int GetLevel(const char* channel) = 0;
    virtual WSTRING GetLogDirectory() = 0;
    // Deletes all but the newest count log files of the folder.
    virtual void DeleteOldLogs(int count) = 0;

protected:
    ~IRK_LOGGER() = default;
};
