/*
 * Holds the process's current UI port in an atomic pointer, with a built-in silent port behind it.
 * While the pointer is null, GetUiPort hands out the silent one, so callers need no null test.
 */
#include "shell/ui_port.h"

#include <atomic>

#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/debug_logger.h"

namespace
{

// Lowest set bit of a mask: the box's first button; OK for an empty mask.
int FirstButton(int mask)
{
    // In two's complement this keeps only the lowest bit: for 12 (Yes and No), 12 & -12 is 4,
    // which is Yes.
    return mask == 0 ? 1 : (mask & -mask);
}

class SILENT_UI_PORT final : public IUiPort
{
public:
    int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text, int buttonMask,
                    bool, bool) override
    {
        DebugLog({"main", 2, __FILE__}, "Message box without a window (%d): %ls: %ls", severity,
                 caption.c_str(), text.c_str());
        return FirstButton(buttonMask);
    }
    int ShowMessageWithCheckbox(int severity, const std::u16string& caption, const std::u16string& text,
                                int buttonMask, bool closeOnDisconnect, const std::u16string&, bool& checked,
                                const std::vector<std::pair<int, std::u16string>>&) override
    {
        // Overwrites whatever the caller had preset, as nobody can tick the box.
        checked = false;
        return ShowMessage(severity, caption, text, buttonMask, false, closeOnDisconnect);
    }
    // Anything but 1 means the licence was not accepted, so it is never agreed to silently.
    int ShowEula(int) override { return 0; }
    void PostToUiThread(std::function<void()> work) override { PostUiThreadCall(std::move(work)); }
    void SwitchSkin(const std::u16string&) override {}
    void ShowServerBanner(const std::u16string&) override {}
    void SetDocumentTitle(const std::u16string&) override {}
    void SetWaitCursor(bool) override {}
    void EnableMainWindow(bool) override {}
    void ShowStatusBar(bool) override {}
    void SetModalRunning(bool) override {}
    bool IsModalRunning() override { return false; }
    bool IsCloseRequested() override { return false; }
};

SILENT_UI_PORT g_silentPort;
std::atomic<IUiPort*> g_port{nullptr};

} // namespace

IUiPort& GetUiPort()
{
    // Loaded once, so the null test and the dereference see the same pointer even if SetUiPort
    // swaps it in between.
    IUiPort* port = g_port.load();
    return port != nullptr ? *port : g_silentPort;
}

IUiPort* SetUiPort(IUiPort* port)
{
    return g_port.exchange(port);
}
