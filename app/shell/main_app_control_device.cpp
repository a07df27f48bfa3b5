// CMainAppControl: device connect and content listing, the package and
// content lists the pages read, the names of content objects, the internet
// state and the login check.
#include <cctype>
#include <map>

#include "backend/device_info.h"
#include "backend/event_records.h"
#include "backend/ipackage_state_manager.h"
#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_device.h"
#include "backend/zevr_shell.h"
#include "baselib/callbacks/member_functor.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irk_session.h"
#include "shell/localization.h"
#include "shell/backup_hooks.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/ui_port.h"

namespace
{

using INFO_MAP = std::map<std::u16string, std::u16string>;

// A missing key and an empty value both give an empty string, so the callers need only one test.
// find is used because operator[] would insert the key and does not work on a const map.
std::u16string InfoValue(const INFO_MAP& info, const char16_t* key)
{
    auto it = info.find(key);
    return it == info.end() ? std::u16string() : it->second;
}

std::u16string Property(const _ZEVROBJECT& object, int32_t id)
{
    return object.GetPropertyString(id, std::u16string());
}

// The configured skin file with "_<tag>" before each ".json".
std::u16string DeviceSkinFile(const std::u16string& tag)
{
    // With the default file and the tag "abc", "skin\zevskin.json" becomes
    // "skin\zevskin_abc.json".
    WSTRING file(CMainAppControl::GetConfigString("design", "skinfile", u"skin\\zevskin.json").c_str());
    const std::u16string replacement = u"_" + tag + u".json";
    file.Replace(u".json", replacement.c_str());
    return std::u16string(file.c_str());
}

} // namespace

// Takes a new device in: its brand's skin, the content listing, then the backups. Without a
// readable device it returns an error before any of these starts.
ZEVSTATUS CMainAppControl::OnConnect(ZEVEventType id, intptr_t, uintptr_t)
{
    ProfilerScope scope("CMainAppControl::OnConnect");
    ASSERT_AS(id == ZEV_EVENT_DEVICE_CONNECTED, "zev_event == ZEV_EVENT_DEVICE_CONNECTED");
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return ZEVSTATUS_SYSTEM_ERROR;
    if (!device.brandTag.empty())
    {
        const std::u16string skin = DeviceSkinFile(device.brandTag);
        // The file test needs no window; the switch does, so it goes to the UI thread.
        if (CMainSupport::FileExists(skin))
            GetUiPort().PostToUiThread([skin] { GetUiPort().SwitchSkin(skin); });
    }
    ListDeviceContent();
    // The hooks are optional; without them the connect still succeeds.
    if (IBackupHooks* backups = GetBackupHooks())
        backups->PrepareDeviceBackups();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS CMainAppControl::OnDeviceDisconnected(ZEVEventType, intptr_t, uintptr_t)
{
    // This also resets mPackagesListed, so the next listing copies the packages again even if the
    // content generation is the same as before.
    ClearPackageLists();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS CMainAppControl::OnDeviceContentReady(ZEVEventType, intptr_t, uintptr_t)
{
    ProfilerScope scope("CMainDoc::OnDeviceContentReady");
    ListDeviceContentFlat();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Replaces the content list with the entries of all discs in the map, joined in key order. The
// event's first value is the address of that map, or 0.
ZEVSTATUS CMainAppControl::OnDVDChanged(ZEVEventType, intptr_t first, uintptr_t)
{
    ProfilerScope scope("CMainDoc::OnDVDChanged");
    // The back end keeps the map; a missing one empties the list.
    const DVD_CONTENT copy = first != 0 ? *reinterpret_cast<const DVD_CONTENT*>(first) : DVD_CONTENT();
    std::lock_guard<std::recursive_mutex> lock(mContentLock);
    mContentList.clear();
    for (const auto& entry : copy)
        mContentList.insert(mContentList.end(), entry.second.begin(), entry.second.end());
    // The lock is still held while the event is fired. mContentLock is recursive, so a handler on
    // this same thread may call GetContentList without blocking itself.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void CMainAppControl::ListDeviceContent()
{
    ProfilerScope scope("CMainDoc::ListDeviceContent");
    // Counted up before the request goes out, so that the callback's count down cannot come first,
    // however quickly the content arrives.
    IncPendingOperations();
    ZEVR_GetContent(MakeMemberFunctor(this, &CMainAppControl::ListDeviceContentCallback));
}

// Ends the pending operation that ListDeviceContent began. The status is not looked at, so a
// failed listing is counted down as well.
ZEVSTATUS CMainAppControl::ListDeviceContentCallback(const ZEVSTATUS&, intptr_t, uintptr_t)
{
    ProfilerScope scope("CMainDoc::ListDeviceContentCallback");
    DecPendingOperations();
    return ZEVSTATUS(1);
}

// Brings the device and store lists up to date and tells the pages to read them again. With no
// device connected it does nothing, not even the refresh.
void CMainAppControl::ListDeviceContentFlat()
{
    ProfilerScope scope("CMainAppControl::ListDeviceContentFlat");
    if (ZEVR_IsDeviceConnected() == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // One connect asks for the lists three times (content changed, device
    // content ready, content list ready); unchanged objects give the same
    // lists, so they are copied again only after a change.
    const uint64_t generation = ZEVR_GetContentGeneration();
    if (!mPackagesListed || generation != mListedGeneration)
    {
        ZEVR_GetPackages(mDevicePackages, u"DEVICE");
        ZEVR_GetPackages(mStorePackages, u"STORE");
        mListedGeneration = generation;
        mPackagesListed = true;
    }
    // Fired even when nothing was copied, so a page that opened since the last call still gets its
    // refresh.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr);
}

void CMainAppControl::ClearPackageLists()
{
    // Lists and flag change under one lock, so ListDeviceContentFlat never finds empty lists that
    // are still marked as listed.
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mDevicePackages.clear();
    mStorePackages.clear();
    mPackagesListed = false;
}

// Returns a copy made under the lock, so the caller can walk it while another thread lists or
// clears the packages. GetStorePackages and GetContentList work in the same way.
std::list<_ZEVROBJECT> CMainAppControl::GetDevicePackages()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mDevicePackages;
}

std::list<_ZEVROBJECT> CMainAppControl::GetStorePackages()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mStorePackages;
}

std::list<_ZEVROBJECT> CMainAppControl::GetContentList()
{
    // The disc content has its own lock, apart from the mLock of the package lists.
    std::lock_guard<std::recursive_mutex> lock(mContentLock);
    return mContentList;
}

// --- names ----------------------------------------------------------------------

void CMainAppControl::GetContentDisplayName(const _ZEVROBJECT& object, std::u16string& name)
{
    INFO_MAP info;
    ZEVR_GetContentInfo(object, info);
    const std::u16string type = Property(object, ZEV_PROP_CONTENT_TYPE);
    name.clear();
    if (type == u"x-gui-language/tutorial")
    {
        const std::u16string partA = object.HasProperty(ZEV_PROP_SHORT_NAME)
                                         ? Property(object, ZEV_PROP_SHORT_NAME)
                                         : std::u16string();
        // The language key stands in for a missing or empty short name, so the text after
        // "Tutorial - " is blank only if both are.
        name = std::u16string(TranslateText(u"Tutorial")) + u" - " +
               (!partA.empty() ? partA : Property(object, ZEV_PROP_LANGUAGE_KEY));
        return;
    }
    if (type == u"x-guidance-voice/guidance-voice")
    {
        // Without a short name the voice's name stays empty; the qualifier and variant alone are
        // not shown. With all three the form is "Name Qualifier - Variant".
        name = Property(object, ZEV_PROP_SHORT_NAME);
        if (name.empty())
            return;
        if (object.HasProperty(ZEV_PROP_QUALIFIER))
            name += u" " + std::u16string(TranslateText(Property(object, ZEV_PROP_QUALIFIER)));
        if (object.HasProperty(ZEV_PROP_VARIANT))
            name += u" - " + Property(object, ZEV_PROP_VARIANT);
        return;
    }
    if (ZEVR_HasSimpleName(type))
    {
        name = Property(object, ZEV_PROP_SHORT_NAME);
        return;
    }
    name = InfoValue(info, u"META_CONTENT_SUBREGION");
    std::u16string country = InfoValue(info, u"META_CONTENT_COUNTRY");
    if (!country.empty())
        country = TranslateFirstWord(country);
    if (!country.empty())
        name += (name.empty() ? u"" : u" ") + country;
    else
        name += Property(object, ZEV_PROP_NAME);
    // The order of the keys is the order in the name. Each value brings its own leading space, so
    // an empty one leaves no double space behind.
    for (const char16_t* key :
         {u"META_CONTENT_DISPLAYVERSION", u"META_CONTENT_PACKAGE_NAME", u"META_CONTENT_EXTRA_NAME"})
    {
        const std::u16string value = InfoValue(info, key);
        if (!value.empty())
            name += u" " + value;
    }
    const std::u16string copyright = InfoValue(info, u"META_CONTENT_COPYRIGHT");
    if (!copyright.empty())
        name += u" (" + copyright + u")";
    const std::u16string comment = InfoValue(info, u"META_CONTENT_COMMENT");
    // A comment is shown only if it contains "Development" with exactly this capital letter; other
    // comments never reach the name.
    if (comment.find(u"Development") != std::u16string::npos)
        name += u" [" + comment + u"]";
}

// Tries three sources in turn: the country in the content information, the object's own country
// property, and last a lookup by language key or name.
std::u16string CMainAppControl::GetContentCountry(const _ZEVROBJECT& object)
{
    INFO_MAP info;
    ZEVR_GetContentInfo(object, info);
    const std::u16string country = InfoValue(info, u"META_CONTENT_COUNTRY");
    if (!country.empty())
        return country;
    // A title alone is enough to stop here, so an object with a title but no country gives an
    // empty string and is not looked up.
    if (object.HasProperty(ZEV_PROP_TITLE) || object.HasProperty(ZEV_PROP_COUNTRY))
        return Property(object, ZEV_PROP_COUNTRY);
    std::u16string code = Property(object, ZEV_PROP_NAME);
    for (char16_t& c : code)
        if (c < 0x80)
            c = char16_t(std::tolower(int(c)));
    std::u16string out;
    // The language key takes precedence; the lower-case name serves as the code only for objects
    // without one.
    if (object.HasProperty(ZEV_PROP_LANGUAGE_KEY))
        ZEVR_GetCountryInfoByLagkey(Property(object, ZEV_PROP_LANGUAGE_KEY), out);
    else
        ZEVR_GetCountryInfo(code, out);
    return out;
}

int CMainAppControl::GetIconTypeIdx(const std::u16string& type)
{
    return ZEVR_GetIconTypeIdx(WSTRING(type.c_str()));
}

// Chooses the status line of a package. The state stored for handle comes first, and kind, upgrade
// and download count only when that state decides nothing. text stays empty without a manager or a
// state.
void CMainAppControl::GetContentStatusText(std::u16string& text, int kind, bool upgrade, bool download,
                                           uint32_t handle)
{
    text.clear();
    IPackageStateManager* manager = GetPackageStateManager();
    if (manager == nullptr)
        return;
    // The unique_ptr takes ownership of the state and deletes it on every way out of this
    // function.
    std::unique_ptr<PACKAGE_STATE> state(manager->GetPackageState(handle));
    if (!state)
        return;
    // The order is the priority: an expired package is reported as expired even if an upgrade is
    // waiting. The kind 8 of the state tested next is a different value from the parameter kind.
    if (state->IsExpired() == 1)
        text = TranslateText(u"Expired");
    else if ((state->GetFlags(1, 1) & 0x2000) != 0 || state->GetKind() == 8)
        text = TranslateText(u"Ready to upgrade");
    else if (kind == 1)
        text = TranslateText(u"Ready to download");
    else if (kind == 8)
        text = TranslateText(u"Ready to install");
    else if (kind == 32)
        text = TranslateText(upgrade    ? u"Ready to upgrade"
                             : download ? u"Ready to download"
                                        : u"Ready to re-install");
    else
        ASSERT_AS(false, "0");
}

// --- connection and login ------------------------------------------------------------

int CMainAppControl::GetInternetState()
{
    return ZEVR_GetInternetState() == 2 ? 2 : 1;
}

bool CMainAppControl::IsServiceReachable()
{
    return GetInternetState() == 2 && ZEVR_RPCStubConnected() != 0;
}

// Goes through the conditions for a login and shows a warning for the first that fails. True means
// that an open-URL event was fired, not that the user is logged in.
bool CMainAppControl::CheckLogin()
{
    const std::u16string warning = TranslateText(u"Warning!");
    if (!ZEVFS_IsUserDirMounted() || ZEVR_IsDeviceConnected() == 0)
    {
        ShowWarningMessage(warning, TranslateText(u"Please connect your device to this PC with USB cable!"));
        return false;
    }
    {
        // An existing session is enough by itself, so neither the server nor a running
        // installation is checked. The inner block ends the session object before the checks that
        // follow.
        AUTOGCOM<IRK_SESSION> session;
        if (session && session->HasUserSession())
        {
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_OPEN_URL, 2, 4);
            return true;
        }
    }
    // A null g_pMainAppControl is treated like a missing connection and gives the same warning.
    if (g_pMainAppControl == nullptr || !IsServiceReachable())
    {
        ShowWarningMessage(
            warning,
            TranslateText(u"You are not connected to the update server yet! Please try again later!"));
        return false;
    }
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    // Without a manager no installation can be seen, so the login goes ahead.
    if (manager != nullptr && manager->IsInstallInProgress())
    {
        ShowWarningMessage(warning, TranslateText(u"You cannot login while installation in progress."));
        return false;
    }
    ZEVR_FireEvent2(nullptr, ZEV_EVENT_OPEN_URL, 2, 2);
    return true;
}
