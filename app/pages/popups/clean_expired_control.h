// PopupCleanExpiredControl, the expired-content popup's controller: lists the
// content whose licence has expired and, on Delete, removes all of it from
// the device and asks the pages to list their contents again. A device that
// goes while the popup is open closes it with nothing deleted.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "baselib/records/zevobject.h"
#include "pages/framework/page_control.h"

class PopupCleanExpiredControl : public CPageControl
{
public:
    enum Item
    {
        ItemDelete = 0,
        ItemMessage = 1,
        ItemList = 2,
    };
    static constexpr int kListId = 1064;
    // ZEV_EVENT_REFRESH's reason: expired content removed.
    static constexpr int kRefreshReason = 113;

    using CPageControl::CPageControl;

    // Keeps the list (which outlives the popup) and fetches each handle's object.
    void SetExpiredContents(const std::list<uint32_t>* handles);
    // Whether any of the handles still names an object on the device.
    bool HasContents() const { return !mObjects.empty(); }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnDeviceDisconnected() override;

private:
    void Delete();

    std::vector<_ZEVROBJECT> mObjects;
    std::vector<uint32_t> mKnownHandles;
    const std::list<uint32_t>* mHandles = nullptr;
};
