/*
 * Reduces the device-contents page to one message: how many packages wait and their names, or a
 * warning that space is short. OnViewCreated starts with Install disabled and the busy indicator
 * on; FillRegionList or a space result takes the indicator away. OnSpaceCalculated and
 * FillRegionList write the same text item, and m_noFitWarning records that the warning holds it.
 * The package data come from the global g_InstallData, which may be null and is checked before
 * use.
 */
#include "pages/simple_updates/updates_simple_control.h"

#include <list>
#include <string>

#include "baselib/debugtools/assert.h"
#include "install_model/install_data.h"

namespace
{
constexpr COLORREF kTextInfo = RGB(228, 247, 252);
constexpr COLORREF kNoFitColour = RGB(255, 0, 0);
// The one package name shown in its translation.
const char16_t kFixName[] = u"Fix for navigation contents";
} // namespace

UpdatesSimpleControl::UpdatesSimpleControl(IView* view, DEVICE_PAGE_PORT* port)
    : DeviceContentsControl(view, port), m_view(view)
{
    // m_simpleMode belongs to the base class, so it can be set only here, after the base
    // constructor has run.
    m_simpleMode = true;
    m_noFitWarning = false;
}

bool UpdatesSimpleControl::ShowsMore()
{
    return Port().GetConfigBool("design", "installer1_showmore", true);
}

void UpdatesSimpleControl::RegisterItemIDs()
{
    if (m_view == nullptr)
        return;
    for (int index : {ITEM_INSTALL, ITEM_MORE, ITEM_SYSTEM_UPDATES, ITEM_STATUS_TEXT})
        AddItemIDPair(m_view->GetControlId(index), index);
}

void UpdatesSimpleControl::OnViewCreated()
{
    if (m_view == nullptr)
        return;
    m_statusCount = 0;
    Enable(ITEM_INSTALL, false);
    if (!ShowsMore())
        Show(ITEM_MORE, false);
    m_view->ShowBusyIndicator();
}

int UpdatesSimpleControl::FillRegionList()
{
    if (m_view == nullptr || !ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return 0;
    // Unready items are reported, but the summary is still built from the names at hand.
    ASSERT_AS(g_InstallData->GetItemsReady(), "g_InstallData->GetItemsReady()");
    const std::set<std::u16string>& names = g_InstallData->GetPackagesToInstall();
    std::u16string key;
    if (names.empty())
    {
        key = u"Your device is up to date.";
    }
    else if (names.size() == 1)
    {
        key = u"You have 1 new package to install:\n";
    }
    else
    {
        key = u"You have %d new packages to install:\n";
        m_statusCount = int(names.size());
    }
    // The heading is the key; the package names are data, shown as they come.
    std::u16string text = Port().TranslateMultiline(key);
    // The number is put in by text replacement, so a translation that lacks %d is shown as it is.
    // Three packages give "You have 3 new packages to install:".
    if (const size_t at = text.find(u"%d"); m_statusCount != 0 && at != std::u16string::npos)
    {
        const std::string count = std::to_string(m_statusCount);
        text.replace(at, 2, std::u16string(count.begin(), count.end()));
    }
    int listed = 0;
    for (const std::u16string& name : names)
    {
        // The test comes before a name is added, so exactly seven names get no dots. Nine names
        // give seven lines and "...", and the result is 7. The set hands the names over in sorted
        // order.
        if (listed == kMaxListedNames)
        {
            text += u"\n-  ...";
            break;
        }
        text += u"\n-  ";
        text += name == kFixName ? L(kFixName) : name;
        ++listed;
    }
    SetComposedStatusText(text);
    // Sets the normal colour again, which a space warning may have changed.
    SetTextColour(ITEM_STATUS_TEXT, Port().GetSkinColor("text_info", kTextInfo));
    m_view->HideBusyIndicator();
    return listed;
}

void UpdatesSimpleControl::OnBackupFinished(intptr_t)
{
    // The flag is cleared first, so that the validation and the summary no longer see a running
    // backup.
    m_pageState &= ~BackupRunning;
    ValidateDeviceContent();
    UpdateSummary(false);
}

void UpdatesSimpleControl::OnDeviceConnected(intptr_t p1)
{
    if (ShowsMore())
    {
        // A plain device has nothing more to offer than its updates.
        DEVICE_INFO device;
        // If the device cannot be read it does not count as plain, and the More button is shown.
        const bool plain = Port().GetDevice(device).Succeeded() && device.kind == 0;
        Show(ITEM_MORE, !plain);
    }
    DeviceContentsControl::OnDeviceConnected(p1);
}

void UpdatesSimpleControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    if (m_view == nullptr || g_InstallData == nullptr)
        return;
    // The indicator is hidden before the early exits below, so it does not keep running when there
    // are no sizes or no updates.
    m_view->HideBusyIndicator();
    m_noFit = 0;
    std::list<_DRIVESIZEDETAILS> sizes;
    if (!g_InstallData->GetSizes(this, sizes) || (m_pageState & UpdatesAvailable) == 0)
        return;
    for (const _DRIVESIZEDETAILS& storage : sizes)
    {
        // A shortage on the PC outranks one on the device, so this entry ends the search while
        // "Not fit" lets it go on. With both in the list the result is 1 in either order.
        if (storage.name == u"Download cache")
        {
            m_noFit = 1;
            break;
        }
        if (storage.name == u"Not fit")
            m_noFit = 2;
    }
    if (m_noFit != 0)
    {
        SetStatusText(m_noFit == 1 ? u"You don't have enough space on your PC."
                                   : u"You don't have enough space on your device.");
        SetTextColour(ITEM_STATUS_TEXT, Port().GetSkinColor("nofit_warning", kNoFitColour));
        Enable(ITEM_INSTALL, false);
        m_noFitWarning = true;
        return;
    }
    // The flag is passed on before it is lowered: the first good result after a warning rebuilds
    // the summary, later ones pass false.
    UpdateSummary(m_noFitWarning);
    m_noFitWarning = false;
}
