// TopToolbarControl: the top toolbar's controller. It keeps the connect and
// login buttons' captions and active marks current; the buttons' commands go
// to the main frame. A caption that is a localisation key is translated again
// on a language change; a device or user name is shown as it stands.
// ComputeTopToolbarLayout places the four buttons across the bar.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "backend/zev_event_hub.h"
#include "pages/framework/page_control.h"
#include "pages/sidebar/bar_host.h"
#include "shell/frame_bars.h" // the commands' ids

enum TOOLBAR_ITEM
{
    TOOLBAR_ITEM_LOGIN = 0,
    TOOLBAR_ITEM_HELP = 1,
    TOOLBAR_ITEM_ABOUT = 2,
    TOOLBAR_ITEM_CONNECT = 3,
};

// The skin positions of the layout, with their defaults.
struct TOOLBAR_METRICS
{
    int leftMargin = 140;  // "menubar_left_margin"
    int rightMargin = 210; // "menubar_right_margin"
    int spacing = 5;       // "menubar_spacing"
    int minWidth = 165;    // "menubar_bigbtn_min_width"
    int height = 44;       // "menubar_height"
};

// One button's place: left and width (its top comes from the toolbar, its
// bottom is the metrics' height).
struct TOOLBAR_SLOT
{
    int left = 0;
    int width = 0;
};

// The places of connect, login, about and help, in that order, for a client
// area starting at clientLeft and clientWidth wide. Connect and login keep at
// least the minimum width; about and help share what is left.
std::array<TOOLBAR_SLOT, 4> ComputeTopToolbarLayout(int clientLeft, int clientWidth,
                                                    const TOOLBAR_METRICS& m);

class TopToolbarControl : public CPageControl
{
public:
    TopToolbarControl(IView* view, std::unique_ptr<IBarHost> host);
    ~TopToolbarControl() override;

    void SetConnectCaption(const std::u16string& text, bool translate);
    void SetLoginCaption(const std::u16string& text, bool translate);
    void RetranslateCaptions();
    void UpdateConnectButton(bool connected, const std::u16string& deviceName, bool busy);

    void RegisterItemIDs() override;
    void OnViewCreated() override;

    void OnUserLoggedIn(intptr_t p1) override;
    void OnUserLoggedOut() override;
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnBackupStarted() override;
    void OnRestoreStarted() override;
    void OnTransferStarted() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnRestoreFinished(intptr_t p1) override;
    void OnTransferEnded() override;
    void OnEulaAnswer() override;
    void OnLanguageChanged() override;

    ZEVSTATUS OnUiReady(ZEVEventType type, intptr_t first, uintptr_t second);

private:
    void Busy(bool busy);
    void SetActive(int item, bool active);

    std::unique_ptr<IBarHost> mHost;
    ZEV_EVENT_HUB mHub;
    std::u16string mConnectKey = u"{:No device is connected:}";
    std::u16string mLoginKey = u"{:Not logged in:}";
    bool mConnectTranslated = true;
    bool mLoginTranslated = true;
};
