/*
 * Keeps the connect and login buttons in step with device, user and long-running job events, and
 * computes where the bar's four buttons stand. Device and job events meet in UpdateConnectButton,
 * which picks one of three states; login events set their button directly. Each caption setter
 * notes whether its text is a key or a plain name, and RetranslateCaptions relies on that note
 * when the language changes. The layout function is free of this state and works from its
 * arguments alone.
 */
#include "pages/sidebar/top_toolbar_control.h"

#include <algorithm>

#include "pages/sidebar/sidebar_texts.h"

std::array<TOOLBAR_SLOT, 4> ComputeTopToolbarLayout(int clientLeft, int clientWidth, const TOOLBAR_METRICS& m)
{
    // With the default metrics a width of 1200 leaves 1200 - 140 - 210 - 15 = 835, so each button
    // gets 208 and the 3 px lost in the division stay free at the right.
    const int available = clientWidth - m.leftMargin - m.rightMargin - 3 * m.spacing;
    int width = available / 4;
    // At a width of 900, 535 px are left and a quarter, 133, is under the minimum of 165. Connect
    // and login then take 165 each, and about and help get (535 - 330) / 2 = 102. From clientLeft
    // 0 the buttons start at 140, 310, 480 and 587.
    if (width < m.minWidth)
        width = (available - 2 * m.minWidth) / 2;
    const int widths[4] = {std::max(width, m.minWidth), std::max(width, m.minWidth), width, width};
    std::array<TOOLBAR_SLOT, 4> places{};
    int x = clientLeft + m.leftMargin;
    for (int i = 0; i < 4; ++i)
    {
        places[size_t(i)] = {x, widths[i]};
        x += widths[i] + m.spacing;
    }
    return places;
}

TopToolbarControl::TopToolbarControl(IView* view, std::unique_ptr<IBarHost> host)
    : CPageControl(view), mHost(std::move(host))
{
    // The hub takes the callback over.
    if (auto* functor = MakeMemberFunctor(this, &TopToolbarControl::OnUiReady))
        mHub.Subscribe(nullptr, ZEV_EVENT_UI_READY, functor, false);
}

TopToolbarControl::~TopToolbarControl()
{
    // The callback is bound to this object, so it is withdrawn before the members are destroyed.
    mHub.UnsubscribeAll(1);
}

ZEVSTATUS TopToolbarControl::OnUiReady(ZEVEventType, intptr_t, uintptr_t)
{
    return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

void TopToolbarControl::RegisterItemIDs()
{
    for (int index = 0; index < 4; ++index)
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void TopToolbarControl::OnViewCreated()
{
    RetranslateCaptions();
}

void TopToolbarControl::SetActive(int item, bool active)
{
    GetView()->SetItemState(GetUIItemID(item), active ? 1 : 0);
}

void TopToolbarControl::SetConnectCaption(const std::u16string& text, bool translate)
{
    // A plain name leaves the stored key alone but lowers the flag, so a later retranslation does
    // not put the old key's text over the name.
    mConnectTranslated = translate;
    if (translate)
        mConnectKey = text;
    GetView()->SetItemText(GetUIItemID(TOOLBAR_ITEM_CONNECT), translate ? mHost->Translate(text) : text);
}

void TopToolbarControl::SetLoginCaption(const std::u16string& text, bool translate)
{
    mLoginTranslated = translate;
    if (translate)
        mLoginKey = text;
    GetView()->SetItemText(GetUIItemID(TOOLBAR_ITEM_LOGIN), translate ? mHost->Translate(text) : text);
}

void TopToolbarControl::RetranslateCaptions()
{
    if (mConnectTranslated)
        GetView()->SetItemText(GetUIItemID(TOOLBAR_ITEM_CONNECT), mHost->Translate(mConnectKey));
    if (mLoginTranslated)
        GetView()->SetItemText(GetUIItemID(TOOLBAR_ITEM_LOGIN), mHost->Translate(mLoginKey));
}

void TopToolbarControl::UpdateConnectButton(bool connected, const std::u16string& deviceName, bool busy)
{
    // Busy is tested first: while a job runs the warning replaces the device name, whether or not
    // a device is reported as connected.
    if (busy)
    {
        SetConnectCaption(u"Do not disconnect", true);
        SetActive(TOOLBAR_ITEM_CONNECT, true);
    }
    else if (connected)
    {
        SetConnectCaption(PlainCaptionText(deviceName), false);
        SetActive(TOOLBAR_ITEM_CONNECT, true);
    }
    else
    {
        SetConnectCaption(u"{:No device is connected:}", true);
        SetActive(TOOLBAR_ITEM_CONNECT, false);
    }
}

void TopToolbarControl::OnUserLoggedIn(intptr_t)
{
    SetLoginCaption(PlainCaptionText(mHost->GetUserName()), false);
    SetActive(TOOLBAR_ITEM_LOGIN, true);
}

void TopToolbarControl::OnUserLoggedOut()
{
    // The button is enabled again here, so that a login is possible whatever state it was left in.
    GetView()->EnableItem(GetUIItemID(TOOLBAR_ITEM_LOGIN), true);
    SetLoginCaption(u"{:Not logged in:}", true);
    SetActive(TOOLBAR_ITEM_LOGIN, false);
}

void TopToolbarControl::OnDeviceConnected(intptr_t)
{
    UpdateConnectButton(true, mHost->GetConnectedDeviceName(), false);
}

void TopToolbarControl::OnDeviceDisconnected()
{
    UpdateConnectButton(false, std::u16string(), false);
}

void TopToolbarControl::Busy(bool busy)
{
    // The host is asked anew each time. If the device went away during a backup, the end of the
    // backup shows that no device is connected, not the old name.
    UpdateConnectButton(mHost->GetDeviceConnected(), mHost->GetConnectedDeviceName(), busy);
}

void TopToolbarControl::OnBackupStarted()
{
    Busy(true);
}
void TopToolbarControl::OnRestoreStarted()
{
    Busy(true);
}
void TopToolbarControl::OnTransferStarted()
{
    Busy(true);
}
void TopToolbarControl::OnBackupFinished(intptr_t)
{
    Busy(false);
}
void TopToolbarControl::OnRestoreFinished(intptr_t)
{
    Busy(false);
}
void TopToolbarControl::OnTransferEnded()
{
    Busy(false);
}
void TopToolbarControl::OnEulaAnswer()
{
    RetranslateCaptions();
}
void TopToolbarControl::OnLanguageChanged()
{
    RetranslateCaptions();
}
