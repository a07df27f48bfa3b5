/*
 * Small helpers that run a call on the UI thread, convert between UTF-8 and wide text, and prepare
 * statuses and addresses for the log.
 */
#include "update_common.h"

#include <QUrl>

#include "../backend_text.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/thread/native_thread.h"

namespace backend_detail
{

void RunOnUiThread(std::function<void()> call)
{
    // On the main thread the call runs before this returns, so the caller must not hold a lock it
    // takes.
    if (NATIVE_THREAD::IsInMainThread())
        call();
    else
        PostUiThreadCall(std::move(call));
}

WSTRING ToWide(const std::string& utf8)
{
    std::optional<std::u16string> wide = Utf8ToU16(utf8);
    // Text that cannot be converted comes out empty.
    return wide ? WSTRING(wide->c_str()) : WSTRING();
}

std::string ToUtf8(const WSTRING& text)
{
    return U16ToUtf8(std::u16string(text.c_str(), size_t(text.length())));
}

std::string StatusText(const ZEVSTATUS& status)
{
    return ToUtf8(status.message.length() > 0 ? status.message : status.name);
}

std::atomic<int>& RunningDownloads()
{
    static std::atomic<int> count{0};
    return count;
}

std::string UrlForLog(const std::string& url)
{
    QUrl parsed(QString::fromStdString(url));
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString()
        .toStdString();
}

} // namespace backend_detail
