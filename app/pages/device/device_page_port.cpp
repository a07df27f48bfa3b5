/*
 * Passes the page's requests on to the shell's global objects, singletons, text helpers and the
 * ZEVR_ functions, and adds the fallbacks the page can count on. A missing shell object gives the
 * caller's default, false or no action; a missing translation or skin picture gives back the key
 * or the path passed in. The class keeps no data of its own, so its methods need no order of
 * calls. Default() hands out one shared instance.
 */
#include "pages/device/device_page_port.h"

#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "controls/skin_values.h"
#include "install_model/background_jobs.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/popup_launcher.h"
#include "shell/popup_que_handler.h"
#include "shell/text_builder.h"

std::u16string DEVICE_PAGE_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string DEVICE_PAGE_PORT::TranslateMultiline(const std::u16string& text)
{
    // The lookup goes through the virtual TranslateText, so an override sees the lines one by one.
    // "A\n\nB" looks up A and B and keeps the empty line between them.
    std::u16string out;
    size_t start = 0;
    for (;;)
    {
        // After a closing line feed start equals the length, which substr still accepts: the last
        // line is empty and "A\n" keeps its line feed.
        size_t end = text.find(u'\n', start);
        std::u16string line =
            text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!line.empty())
            out += TranslateText(line);
        if (end == std::u16string::npos)
            return out;
        out += u'\n';
        start = end + 1;
    }
}

bool DEVICE_PAGE_PORT::GetConfigBool(const char* section, const char* key, bool def)
{
    return g_pMainSupport != nullptr ? g_pMainSupport->GetConfigBool(section, key, def) : def;
}

COLORREF DEVICE_PAGE_PORT::GetSkinColor(const char* key, COLORREF def)
{
    return SkinColor(key, def);
}

std::u16string DEVICE_PAGE_PORT::GetImagePath(const char* key, const char16_t* def)
{
    std::u16string path = SkinImagePath(key);
    // def must not be null when the skin has no path for the key.
    return path.empty() ? std::u16string(def) : path;
}

int DEVICE_PAGE_PORT::GetIconTypeIdx(const std::u16string& type)
{
    return CMainAppControl::GetIconTypeIdx(type);
}

bool DEVICE_PAGE_PORT::GetDeviceConnected()
{
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
}

void DEVICE_PAGE_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

void DEVICE_PAGE_PORT::QueuePopup(uint32_t id, int list, ROOTSW_UPDATE_REQUEST* request)
{
    // The side bar's popup timer shows it; the request is the queue's from here.
    PopupQueHandler::GetInstance()->Add(id, list, reinterpret_cast<intptr_t>(request), 0);
}

void DEVICE_PAGE_PORT::SwitchToView(int view, bool connected)
{
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->SwitchToView(view, connected, -1, false);
}

ZEVSTATUS DEVICE_PAGE_PORT::GetDevice(DEVICE_INFO& device)
{
    return ZEVR_GetDevice(device);
}

void DEVICE_PAGE_PORT::RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion)
{
    ZEVR_RefreshDeviceContents(completion);
}

void DEVICE_PAGE_PORT::DetachDeviceVolume()
{
    ZEVR_DetachDeviceVolume();
}

void DEVICE_PAGE_PORT::ListDeviceContentFlat()
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->ListDeviceContentFlat();
}

void DEVICE_PAGE_PORT::StartJob(int job)
{
    // Other job numbers start nothing.
    if (job == 3)
        CBackgroundJobs::GetInstance().StartJob3();
    else if (job == 6)
        CBackgroundJobs::GetInstance().StartJob6();
}

std::u16string DEVICE_PAGE_PORT::GetSystemUpdateText(int kind, int spaceKind)
{
    return TextBuilder::GetRootSwUpdateText(false, kind, spaceKind);
}

std::u16string DEVICE_PAGE_PORT::GetUpdateFinishedText()
{
    return TextBuilder::GetUpdateFinishedText();
}

std::u16string DEVICE_PAGE_PORT::GetPostInstallInstruction()
{
    return TextBuilder::GetPostInstallInstruction();
}

DEVICE_PAGE_PORT& DEVICE_PAGE_PORT::Default()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static DEVICE_PAGE_PORT port;
    return port;
}
