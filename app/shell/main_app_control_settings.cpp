// CMainAppControl: the user's settings and flags under the settings key, the
// per-device flags, the device flags and two device event handlers.
#include <ctime>

#include "backend/device_info.h"
#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_install.h"
#include "baselib/datetime/datetime.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/itime_manager.h"
#include "baselib/text/format.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "shell/ui_port.h"

namespace
{

// False when there is no registry, in which case value keeps what the caller put in. The getters
// below rely on this for their defaults.
bool ReadSetting(const char16_t* name, DWORD& value)
{
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value);
}

bool WriteSetting(const char16_t* name, DWORD value)
{
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, value);
}

} // namespace

// Root of all the settings here. The per-device flags build their keys from it too, so a changed
// configuration value moves everything at once.
std::u16string CMainAppControl::GetSettingsKey()
{
    return GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
}

bool CMainAppControl::GetUserSetting(const char16_t* name, bool def)
{
    // The default goes in first and is the answer when ReadSetting leaves value alone. Only a
    // stored 1 counts as true: a stored 2 reads as false even if def is true.
    DWORD value = def ? 1 : 0;
    ReadSetting(name, value);
    return value == 1;
}

void CMainAppControl::ReadUserSetting(const char16_t* name, uint32_t& value)
{
    // Reads into a local and copies it only on success, so value surely keeps the caller's default
    // after a failed read.
    DWORD read = value;
    if (ReadSetting(name, read))
        value = read;
}

// Stores the value and announces it. The event is fired even if the write failed, so it is no
// proof that the value was stored.
void CMainAppControl::SetUserSetting(const char16_t* name, uint32_t value)
{
    WriteSetting(name, value);
    // The event carries the address of the name, not a copy. The setters in this document pass
    // string literals, which live as long as the program; a temporary string's buffer would be
    // gone after the call.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SETTING_CHANGED, reinterpret_cast<intptr_t>(name), nullptr);
}

bool CMainAppControl::GetUserFlag(const std::u16string& name)
{
    DWORD value = 0;
    ReadSetting(name.c_str(), value);
    return value == 1;
}

// Unlike SetUserSetting this fires no event, so a change made here is not announced.
void CMainAppControl::SetUserFlag(const std::u16string& name, bool value)
{
    WriteSetting(name.c_str(), value ? 1 : 0);
}

bool CMainAppControl::GetDragEnabled()
{
    return GetUserSetting(u"drag_enabled", false);
}

void CMainAppControl::SetDragEnabled(bool on)
{
    SetUserSetting(u"drag_enabled", on ? 1 : 0);
}

bool CMainAppControl::GetShowLocalContent()
{
    return GetUserSetting(u"show_local_content", true);
}

bool CMainAppControl::GetShowTooltips()
{
    // There are two levels of default: the user's own value comes first, then the configured one,
    // and false if the configuration has none.
    return GetUserSetting(u"show_tooltips", GetConfigBool("design", "show_tooltip_default", false));
}

void CMainAppControl::SetShowTooltips(bool on)
{
    SetUserSetting(u"show_tooltips", on ? 1 : 0);
}

bool CMainAppControl::GetPopupDetailShowText()
{
    return GetUserSetting(u"popupdetail_showtext", false);
}

void CMainAppControl::SetPopupDetailShowText(bool on)
{
    SetUserSetting(u"popupdetail_showtext", on ? 1 : 0);
}

bool CMainAppControl::GetDownloadNewItems()
{
    return GetUserSetting(u"downloadnewitems", false);
}

void CMainAppControl::SetDownloadNewItems(bool on)
{
    SetUserSetting(u"downloadnewitems", on ? 1 : 0);
}

bool CMainAppControl::GetShowStatusline()
{
    return GetUserSetting(u"show_statusline", true);
}

void CMainAppControl::SetShowStatusline(bool on)
{
    SetUserSetting(u"show_statusline", on ? 1 : 0);
    // The bar is switched at once, after the value has been stored, so the change does not wait
    // for a restart.
    GetUiPort().ShowStatusBar(on);
}

bool CMainAppControl::GetKeepCache()
{
    return GetUserSetting(u"keep_cache", true);
}

void CMainAppControl::SetKeepCache(bool on)
{
    SetUserSetting(u"keep_cache", on ? 1 : 0);
}

bool CMainAppControl::GetUseUpdateDisc()
{
    return GetUserSetting(u"use_update_disc", false);
}

void CMainAppControl::SetUseUpdateDisc(bool on)
{
    // The back end is told before the setting event goes out, so a handler of that event already
    // finds it switched.
    ZEVR_SetUseUpdateDisc(on);
    SetUserSetting(u"use_update_disc", on ? 1 : 0);
}

bool CMainAppControl::GetShowConnectMessage()
{
    return GetUserSetting(u"show_connect_message", false);
}

// True while the time stored in ignoreSelfupdate lies ahead. UpdateCheck calls it before it offers
// an update.
bool CMainAppControl::IsSelfUpdateIgnored()
{
    // The value is a Unix time in seconds. If nothing is stored it stays 0, no time is below 0,
    // and the update is not ignored.
    uint32_t until = 0;
    ReadUserSetting(u"ignoreSelfupdate", until);
    // The system clock is only the fallback; the time manager's value replaces it when there is
    // one.
    uint32_t now = uint32_t(std::time(nullptr));
    AUTOGCOM<ITIME_MANAGER> time;
    if (time)
    {
        DATETIMETYPE current;
        if (time->GetCurrentTime(current) != nullptr)
            now = current.ToUnixTime();
    }
    // The end itself no longer counts: with until at 1000, a time of 999 still ignores the update
    // and 1000 does not.
    return now < until;
}

// --- per-device flags ----------------------------------------------------------

bool CMainAppControl::GetPerDeviceFlag(const char16_t* kind, const char16_t* value)
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return false;
    const std::u16string key = FormatToStd(u"%s\\%s\\%s\\%s", GetSettingsKey(), std::u16string(u"settings"),
                                           std::u16string(kind), device.swid);
    DWORD flag = 0;
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->GetDWORD(key.c_str(), value, &flag);
    // Any value but 0 counts as set, whereas the user settings accept only 1.
    return flag != 0;
}

void CMainAppControl::SetPerDeviceFlag(const char16_t* kind, const char16_t* value, bool on)
{
    DEVICE_INFO device;
    // Without a connected device there is no key to write to, so the call is dropped and the
    // caller is not told.
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return;
    // The key must be built exactly as in GetPerDeviceFlag; a change to only one of the two would
    // make stored flags unreadable.
    const std::u16string key = FormatToStd(u"%s\\%s\\%s\\%s", GetSettingsKey(), std::u16string(u"settings"),
                                           std::u16string(kind), device.swid);
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetDWORD(key.c_str(), value, on ? 1 : 0);
}

bool CMainAppControl::GetBackupDoNotBotherMeAgain()
{
    return GetPerDeviceFlag(u"backup", u"Backup_DoNotBotherMeAgain");
}

void CMainAppControl::SetBackupDoNotBotherMeAgain(bool on)
{
    SetPerDeviceFlag(u"backup", u"Backup_DoNotBotherMeAgain", on);
}

bool CMainAppControl::GetSdWarningDoNotBotherMeAgain()
{
    return GetPerDeviceFlag(u"sd_warning", u"SdWarning_DoNotBotherMeAgain");
}

void CMainAppControl::SetSdWarningDoNotBotherMeAgain(bool on)
{
    SetPerDeviceFlag(u"sd_warning", u"SdWarning_DoNotBotherMeAgain", on);
}

// --- device flags ------------------------------------------------------------------

bool CMainAppControl::GetDeviceConnected() const
{
    return mDeviceConnected != 0;
}

void CMainAppControl::SetDeviceConnected(bool connected)
{
    // The information is marked as not ready only on the step from connected to disconnected. A
    // repeated false changes nothing, and a connect does not reset the mark either.
    if (!connected && mDeviceConnected != 0)
        mDeviceInfoReady = 0;
    mDeviceConnected = connected ? 1 : 0;
}

bool CMainAppControl::GetDeviceInfoReady() const
{
    return mDeviceInfoReady != 0;
}

// Stays set until SetDeviceConnected sees the device go.
void CMainAppControl::SetDeviceInfoReady()
{
    mDeviceInfoReady = 1;
}

// Arms the "has been updated" box: the next OnPotentialSoftwareFound shows it and clears the flag
// in the same step.
void CMainAppControl::SetSoftwareUpdated()
{
    mSoftwareUpdated = 1;
}

void CMainAppControl::ClearSoftwareUpdated()
{
    mSoftwareUpdated = 0;
}

bool CMainAppControl::IsSoftwareUpdated() const
{
    return mSoftwareUpdated != 0;
}

// Allows the notice about compatible software to appear once more; OnPotentialSoftwareFound shows
// it only while this flag is false.
void CMainAppControl::ClearPotentialSoftwareNotice()
{
    mPotentialSoftwareNotice = false;
}

bool CMainAppControl::GetInitialBackup() const
{
    return mInitialBackup;
}

void CMainAppControl::SetInitialBackup(bool armed)
{
    mInitialBackup = armed;
}

std::u16string CMainAppControl::GetConnectedDeviceName()
{
    ProfilerScope scope("CMainDoc::GetConnectedDeviceName");
    DEVICE_INFO device;
    // An unreadable or missing device gives an empty name, not an error.
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return std::u16string();
    return device.displayName;
}

// Asks the back end anew on each call and returns a reference to the member, so a reference kept
// by the caller changes with the next call. Copy it to keep the value.
const std::u16string& CMainAppControl::GetBackupDir()
{
    ZEVR_GetBackupDir(mBackupDir);
    return mBackupDir;
}

// --- event handlers ------------------------------------------------------------------

// The event comes on the back end's thread; the decision is made there, the
// box is shown on the UI thread.
ZEVSTATUS CMainAppControl::OnPotentialSoftwareFound(ZEVEventType, intptr_t, uintptr_t)
{
    // exchange reads and clears in one step, so two events close together cannot both show the
    // box. After an update the first event shows this box, the second the notice below if it is
    // still due, and a third shows nothing.
    if (mSoftwareUpdated.exchange(0) != 0)
    {
        GetUiPort().PostToUiThread(
            []
            {
                ShowErrorMessage(
                    TranslateText(u"Your device has been updated."),
                    TranslateText(
                        u"Your navigation software was successfully updated.\n\nIMPORTANT: In order to "
                        u"continue using the software, please follow these mandatory steps before doing "
                        u"anything else:\n\n1. Disconnect your device/SD card reader from the computer.\n2. "
                        u"Start your navigation software on your the device.\n3. Once the navigation "
                        u"software "
                        u"has started, exit the software\n4. Reconnect your device/SD card reader to the "
                        u"PC.\n5. Restart Pellora.\n"));
            });
    }
    else if (!mPotentialSoftwareNotice.exchange(true))
    {
        GetUiPort().PostToUiThread(
            []
            {
                ShowInfoMessage(
                    TranslateText(u"Potentially compatible navigation software found."),
                    TranslateText(u"Potentially compatible navigation software found. To be able to support "
                                  u"this navigation software, disconnect the device from PC, start and exit "
                                  u"your navigation software, then connect it to the PC again."));
            });
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Serves several device events. A ready device only refreshes the pages, changed content lists the
// packages again, and any other id is ignored and still reported as success.
ZEVSTATUS CMainAppControl::OnDeviceChange(ZEVEventType id, intptr_t, uintptr_t)
{
    ProfilerScope scope("CMainDoc::OnDeviceChange");
    if (id == ZEV_EVENT_DEVICE_READY)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 102, nullptr);
    else if (id == ZEV_EVENT_DEVICE_CONTENT_CHANGED)
        ListDeviceContentFlat();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
