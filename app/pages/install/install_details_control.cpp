/*
 * Supplies the texts of the package details popup and lets other pages open it without knowing the
 * window class. ShowPackageDetailsPopup forwards to a launcher registered at run time. The
 * controller reads its texts in OnViewCreated, so SetContentHandle must be called before the
 * window comes up. An empty description is replaced by a translated notice.
 */
#include "pages/install/install_details_control.h"

#include <atomic>

#include "backend/zevr_device.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/records/zevobject.h"
#include "shell/main_app_control.h"

namespace
{
// Shared by the setter and the popup call; being atomic, it can be set and read on different
// threads without a lock.
std::atomic<PACKAGE_DETAILS_LAUNCHER> g_launcher{nullptr};
} // namespace

void SetPackageDetailsLauncher(PACKAGE_DETAILS_LAUNCHER launcher)
{
    g_launcher = launcher;
}

int ShowPackageDetailsPopup(uint32_t handle, IView* caller)
{
    // Loaded once into a local, so the pointer tested for null is the one called, even if another
    // launcher is set in between.
    PACKAGE_DETAILS_LAUNCHER launcher = g_launcher;
    if (launcher == nullptr)
    {
        DebugLog({"main", 2, __FILE__}, "package details for %u: no popup launcher", unsigned(handle));
        return 0;
    }
    return launcher(handle, caller);
}

InstallDetailsControl::InstallDetailsControl(IView* view) : CPageControl(view) {}

void InstallDetailsControl::RegisterItemIDs()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    for (int index : {ITEM_OK, ITEM_DESCRIPTION, ITEM_TITLE})
        AddItemIDPair(view->GetControlId(index), index);
}

void InstallDetailsControl::OnViewCreated()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    std::u16string title;
    const std::u16string description = GetPackageTexts(m_contentHandle, title);
    view->SetItemText(GetUIItemID(ITEM_DESCRIPTION), description);
    view->SetItemText(GetUIItemID(ITEM_TITLE), title);
}

void InstallDetailsControl::ReadObjectTexts(uint32_t handle, std::u16string& title,
                                            std::u16string& description)
{
    _ZEVROBJECT object;
    ZEVR_GetObjectByHandle(handle, object, 0);
    description = object.GetPropertyString(ZEV_PROP_DESCRIPTION, std::u16string());
    title = object.GetPropertyString(ZEV_PROP_TITLE, std::u16string());
}

std::u16string InstallDetailsControl::KeepTwoParagraphs(std::u16string text)
{
    // "a\nb\nc\nd" becomes "a\nb c d"; a text without a break comes back unchanged.
    const size_t first = text.find(u'\n');
    if (first != std::u16string::npos)
    {
        for (size_t i = first + 1; i < text.size(); ++i)
        {
            if (text[i] == u'\n')
                text[i] = u' ';
        }
    }
    return text;
}

std::u16string InstallDetailsControl::GetPackageTexts(uint32_t handle, std::u16string& title)
{
    std::u16string description;
    if (handle != 0)
    {
        ReadObjectTexts(handle, title, description);
        description = KeepTwoParagraphs(description);
    }
    else
    {
        // With no object to read, the notice takes the title's place and the description stays
        // empty for the fallback below.
        title = CMainAppControl::TranslateText(u"There's no package information for this content.");
    }
    if (description.empty())
        description = CMainAppControl::TranslateText(u"Description is not available.");
    return description;
}
