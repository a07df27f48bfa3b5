/*
 * Passes message text to the crash client, then to the hook, then to a replacement whose answer is
 * returned; with neither hook nor replacement it prints to stderr. The function pointers are
 * atomics, so one thread may set them while another reads.
 */
#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/crash_log.h"
#include "baselib/platform/platform.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<MESSAGE_HOOK> g_MessageHook{nullptr};
std::atomic<MESSAGE_BOX_FUNCTION> g_Replacement{nullptr};
std::atomic<NOTIFY_HOOK> g_NotifyHook{nullptr};
} // namespace

int PlatformMessageBox(const char16_t* text, const char16_t* caption, unsigned type)
{
    if (CRASH_LOG_CLIENT* client = DEBUGTOOLS::GetCrashClient())
        client->OnFatalMessage(text);
    // Each pointer is loaded once, so it cannot become null between test and call.
    const MESSAGE_HOOK hook = g_MessageHook.load();
    const MESSAGE_BOX_FUNCTION replacement = g_Replacement.load();
    if (hook)
        hook(text);
    // A hook without a replacement gives 0 and prints nothing.
    if (hook || replacement)
        return replacement ? replacement(text, caption, type) : 0;
    const CSTRING narrowCaption = WideToUtf8(WSTRING(caption ? caption : u""));
    const CSTRING narrowText = WideToUtf8(WSTRING(text ? text : u""));
    std::fprintf(stderr, "%s: %s\n", narrowCaption.c_str(), narrowText.c_str());
    return IDOK;
}

void SetMessageHook(MESSAGE_HOOK hook)
{
    g_MessageHook = hook;
}
void SetMessageBoxReplacement(MESSAGE_BOX_FUNCTION replacement)
{
    g_Replacement = replacement;
}
void SetNotifyHook(NOTIFY_HOOK hook)
{
    g_NotifyHook = hook;
}
void Notify(int a, int b)
{
    if (const NOTIFY_HOOK hook = g_NotifyHook.load())
        hook(a, b);
}
