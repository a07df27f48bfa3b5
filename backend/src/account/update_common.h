// What the program-update, report and partner components share: work handed
// to the UI thread, texts, the count of downloads running.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/status/zevstatus.h"

namespace backend_detail
{

// Runs call on the UI thread: at once when the caller is the UI thread, else
// through the installed UI-thread queue (dropped without one).
void RunOnUiThread(std::function<void()> call);

WSTRING ToWide(const std::string& utf8);
std::string ToUtf8(const WSTRING& text);
// The status's message, else its name, as UTF-8.
std::string StatusText(const ZEVSTATUS& status);

// Downloads of these components now writing into the working folder.
std::atomic<int>& RunningDownloads();
struct DOWNLOAD_COUNT
{
    DOWNLOAD_COUNT() { ++RunningDownloads(); }
    ~DOWNLOAD_COUNT() { --RunningDownloads(); }
    DOWNLOAD_COUNT(const DOWNLOAD_COUNT&) = delete;
    DOWNLOAD_COUNT& operator=(const DOWNLOAD_COUNT&) = delete;
};

// An address without its user part, query and fragment: what may be written
// to a log or a report.
std::string UrlForLog(const std::string& url);

} // namespace backend_detail
