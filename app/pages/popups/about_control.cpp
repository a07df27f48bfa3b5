/*
 * Connects the about box's dialog ids to Item values, fills the box from the popup port and turns
 * clicks into events fired on that port. The pairs come first: both the filling and the command
 * switch look items up through them. Apart from the view and the port, nothing is kept between
 * calls.
 */
#include "pages/popups/about_control.h"

#include "pages/popups/popup_port.h"

void PopupAboutControl::RegisterItemIDs()
{
    AddItemIDPair(1285, ItemPicture);
    AddItemIDPair(1286, ItemVersionLabel);
    AddItemIDPair(1287, ItemVersion);
    AddItemIDPair(1284, ItemNotice);
    AddItemIDPair(1052, ItemLicence);
    AddItemIDPair(1051, ItemClose);
    AddItemIDPair(1053, ItemUpdateNote);
    AddItemIDPair(1291, ItemServerLink);
    AddItemIDPair(1290, ItemServerLabel);
}

// The link and the note start from a yes or no answer of the port: on a no, the item gets a fixed
// text and is disabled, so it cannot be clicked.
void PopupAboutControl::OnViewCreated()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    view->SetItemText(GetUIItemID(ItemVersion), port.GetProductVersion());
    view->SetItemText(kConfigId, port.GetConfigVersionText()); // not among the pairs
    std::u16string address;
    const int link = GetUIItemID(ItemServerLink);
    if (port.GetServiceUrl(address))
    {
        view->SetItemText(link, address);
    }
    else
    {
        view->SetItemText(link, u"Internal Error!");
        view->EnableItem(link, false);
    }
    const int note = GetUIItemID(ItemUpdateNote);
    if (!port.IsSelfUpdateFound())
    {
        view->SetItemText(note, u"{:Your Pellora software is up to date.:}");
        view->EnableItem(note, false);
    }
    else
    {
        view->SetItemText(note, u"{:Pellora software update is available. Click here to install it!:}");
        view->EnableItem(note, true);
    }
    // Label and link are hidden together, after the texts are set, so a hidden link still holds
    // its address or error text.
    if (!port.GetConfigBool("features", "show_server_url", true))
    {
        view->ShowItem(GetUIItemID(ItemServerLabel), false);
        view->ShowItem(link, false);
    }
}

void PopupAboutControl::OnCommand(int itemId, int)
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    switch (GetCtrlItemID(itemId))
    {
    case ItemClose:
        view->EndView(1);
        break;
    case ItemLicence:
        view->EndView(1);
        port.FireEvent(ZEV_EVENT_SHOW_EULA, 0);
        break;
    case ItemUpdateNote:
        view->EndView(1);
        port.FireEvent(ZEV_EVENT_SELF_UPDATE_QUESTION, 0);
        break;
    // Comes from a double click on the version value, which the dialog sends as command 1287.
    case ItemVersion:
        view->EndView(1);
        port.FireEvent(ZEV_EVENT_SHOW_ERROR_REPORT, 0);
        break;
    // Unlike the cases above, this one leaves the box open.
    case ItemServerLink:
    {
        // An empty address would open nothing useful in the browser.
        const std::u16string url = port.GetSessionServerUrl();
        if (url.empty())
            break;
        port.SetUrlToOpen(url);
        port.FireEvent(ZEV_EVENT_OPEN_URL, 0);
        break;
    }
    default:
        ASSERT_AS(false, "0");
        break;
    }
}
