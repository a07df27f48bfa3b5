#include "pages/popups/clean_expired_control.h"

#include <set>

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "pages/popups/popup_port.h"
#include "pages/popups/self_update_flow.h"

namespace
{
constexpr int32_t kPropertyName = 260;
constexpr int32_t kPropertySize = 1542;

// Handles whose removal failed in this run. Every collection of the device finds them expired
// again; the user was told once what stayed, and is not asked again after each collection.
std::set<uint32_t>& FailedHandles()
{
    static std::set<uint32_t> failed; // the UI thread's
    return failed;
}
} // namespace

void PopupCleanExpiredControl::SetExpiredContents(const std::list<uint32_t>* handles)
{
    mHandles = handles;
    mObjects.clear();
    mKnownHandles.clear();
    if (handles == nullptr)
        return;
    POPUP_PORT& port = GetPopupPort();
    // A handle whose object has gone (an offer queued before an earlier one deleted it)
    // is neither listed nor deleted again.
    for (uint32_t handle : *handles)
    {
        _ZEVROBJECT object;
        if (FailedHandles().count(handle) != 0 || !port.GetObjectByHandle(handle, object, 0))
            continue;
        mObjects.push_back(object);
        mKnownHandles.push_back(handle);
    }
}

void PopupCleanExpiredControl::RegisterItemIDs()
{
    AddItemIDPair(1051, ItemDelete);
    AddItemIDPair(1238, ItemMessage);
    AddItemIDPair(kListId, ItemList);
}

void PopupCleanExpiredControl::OnViewCreated()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    view->BeginFillList(kListId);
    for (const _ZEVROBJECT& object : mObjects)
    {
        TEXT_LIST_ROW row;
        row.texts[0] = object.GetPropertyString(kPropertyName, u"");
        row.texts[1] = port.GetContentDisplayName(object);
        const int64_t size =
            object.HasProperty(kPropertySize) ? object.GetProperty(kPropertySize).AsInt64() : 0;
        row.texts[2] = port.FormatSize(size, 1);
        row.data = int(object.handle);
        view->AddListItem(kListId, &row);
    }
    view->EndFillList(kListId);
}

void PopupCleanExpiredControl::OnCommand(int itemId, int)
{
    if (GetCtrlItemID(itemId) == ItemDelete)
        Delete();
    else
        ASSERT_AS(false, "0");
}

void PopupCleanExpiredControl::OnDeviceDisconnected()
{
    GetView()->EndView(0);
}

void PopupCleanExpiredControl::Delete()
{
    POPUP_PORT& port = GetPopupPort();
    if (mHandles != nullptr)
    {
        std::u16string failed;
        for (uint32_t handle : mKnownHandles)
        {
            _ZEVROBJECT object;
            const bool known = port.GetObjectByHandle(handle, object, 1);
            const std::u16string name =
                known ? object.GetPropertyString(kPropertyName, u"") : std::u16string();
            if (known)
                DebugLog({"main", 3, __FILE__}, "Deleting expired content : %ls", name.c_str());
            if (!port.ClearDeviceObject(handle))
            {
                failed += u"\n" + (name.empty() ? port.TranslateText(u"Unknown") : name);
                FailedHandles().insert(handle);
            }
            port.CloseObject(handle);
        }
        port.FireEvent(ZEV_EVENT_REFRESH, kRefreshReason);
        // The user was told the content would go: what stayed is said, not hidden.
        if (!failed.empty())
            port.ShowMessageBox(1, port.TranslateText(u"Warning"),
                                port.TranslateText(u"The following expired contents could not be removed:") +
                                    u"\n" + failed,
                                1);
    }
    GetView()->EndView(0);
}
