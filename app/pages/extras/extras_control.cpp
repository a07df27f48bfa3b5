/*
 * Decides which extras the grid offers and turns a click on one into a popup or an event.
 * OnViewCreated asks for each row's condition, builds the rows and hands them to the view between
 * BeginFillList and EndFillList; a connected device, a new language and a new skin run it again. A
 * click in the grid comes back through OnListNotify with the row's kind, a button command through
 * OnCommand with a control id, and both end in RunAction. The port is held by reference, so it
 * must outlive the controller.
 */
#include "pages/extras/extras_control.h"

ExtrasControl::ExtrasControl(IView* view, EXTRAS_PORT& port) : CPageControl(view), mPort(port) {}

bool ExtrasControl::ContactsOn()
{
    // False is the default here, so the row appears only where the configuration turns it on.
    return mPort.GetConfigBool("modules", "extraitem_contacts", false);
}

bool ExtrasControl::PartnerOn()
{
    return mPort.GetConfigBool("modules", "extraitem_carvio", false);
}

void ExtrasControl::RegisterItemIDs()
{
    if (IView* view = GetView())
    {
        // OnCommand and the enabling code rely on these pairs to translate between control ids and
        // logical items.
        for (int index : {ITEM_PARTNER, ITEM_CONTACTS, ITEM_IMPORT})
            AddItemIDPair(view->GetControlId(index), index);
    }
}

void ExtrasControl::OnViewCreated()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    view->BeginFillList(LIST_ID);
    struct ROW
    {
        bool shown;
        int kind;
        const char16_t* button;
        const char16_t* description;
    };
    // The conditions are evaluated once per fill, and the order of the entries is the order of the
    // rows.
    const ROW rows[] = {
        {ContactsOn(), KIND_CONTACTS, u"Download",
         u"Download contacts from your outlook to your navigation device"},
        {!mPort.DeviceHasSignedContents(), KIND_IMPORT, u"KML Import",
         u"Transfer POI contents to your navigation device in Keyhole Markup Lnaguage (.kml) format."},
        {PartnerOn(), KIND_PARTNER, u"Login",
         u"Login to your Carvio account and download contacts to your navigation device"},
    };
    for (const ROW& row : rows)
    {
        if (!row.shown)
            continue;
        EXTRA_ITEM item;
        item.description = mPort.TranslateText(row.description);
        item.buttonText = mPort.TranslateText(row.button);
        item.kind = row.kind;
        view->AddListItem(LIST_ID, &item);
    }
    view->EndFillList(LIST_ID);
}

void ExtrasControl::RunAction(int kind)
{
    switch (kind)
    {
    case KIND_PARTNER:
        StartCarvioSync();
        break;
    case KIND_CONTACTS:
        StartContactsDownload();
        break;
    case KIND_IMPORT:
        RequestImport();
        break;
    // An unknown kind starts nothing.
    default:
        break;
    }
}

void ExtrasControl::OnCommand(int itemId, int)
{
    // The logical items are numbered like the kinds.
    RunAction(GetCtrlItemID(itemId));
}

int ExtrasControl::OnListNotify(int, int, uintptr_t code, uint32_t)
{
    RunAction(int(code));
    return 0;
}

void ExtrasControl::OnDeviceConnected(intptr_t)
{
    if (IView* view = GetView())
    {
        if (ContactsOn())
            view->EnableItem(GetUIItemID(ITEM_CONTACTS), true);
        if (PartnerOn())
            view->EnableItem(GetUIItemID(ITEM_PARTNER), true);
        if (!mPort.DeviceHasSignedContents())
            view->EnableItem(GetUIItemID(ITEM_IMPORT), true);
    }
    // The refill applies the row conditions to the device that is now connected.
    OnViewCreated();
}

void ExtrasControl::OnDeviceDisconnected()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    if (ContactsOn())
        view->EnableItem(GetUIItemID(ITEM_CONTACTS), false);
    if (PartnerOn())
        view->EnableItem(GetUIItemID(ITEM_PARTNER), false);
    // Disabled without asking DeviceHasSignedContents, whose answer concerns a connected device.
    view->EnableItem(GetUIItemID(ITEM_IMPORT), false);
}

void ExtrasControl::OnLanguageChanged()
{
    CPageControl::OnLanguageChanged();
    OnViewCreated();
}

void ExtrasControl::OnSkinChanged()
{
    CPageControl::OnSkinChanged();
    OnViewCreated();
}

void ExtrasControl::StartContactsDownload()
{
    mPort.ShowDownloadContacts(); // the page stays as it is, whatever the popup ends with
}

void ExtrasControl::StartCarvioSync()
{
    mPort.ShowPartnerSync();
}

void ExtrasControl::RequestImport()
{
    // The side bar queues it, asks for the files and opens the import popup.
    mPort.FireEvent(ZEV_EVENT_IMPORT_REQUEST, 0);
}
