// ExtrasControl, the extras page's controller: one grid row per extra the
// configuration and the connected device allow (contacts to the device, the
// import of points of interest, the partner service), each row's button
// starting its action. UI thread only.
#pragma once

#include <string>

#include "pages/extras/extras_port.h"
#include "pages/framework/page_control.h"

// One row of the grid (IView::AddListItem); the page keeps it during the call.
struct EXTRA_ITEM
{
    std::u16string description;
    std::u16string buttonText;
    int kind = 0;
};

class ExtrasControl : public CPageControl
{
public:
    enum
    {
        ITEM_PARTNER = 0,
        ITEM_CONTACTS = 1,
        ITEM_IMPORT = 2,
    };
    enum
    {
        KIND_PARTNER = 0,
        KIND_CONTACTS = 1,
        KIND_IMPORT = 2,
    };
    static constexpr int LIST_ID = 0;

    explicit ExtrasControl(IView* view, EXTRAS_PORT& port = EXTRAS_PORT::Default());

    void RegisterItemIDs() override;
    // Fills the grid; every refill evaluates the rows' conditions again.
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    // code is the row's kind.
    int OnListNotify(int listId, int rowId, uintptr_t code, uint32_t itemData) override;

    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnLanguageChanged() override;
    void OnSkinChanged() override;

    void StartContactsDownload();
    void StartCarvioSync();
    void RequestImport();

private:
    void RunAction(int kind);
    bool ContactsOn();
    bool PartnerOn();

    EXTRAS_PORT& mPort;
};
