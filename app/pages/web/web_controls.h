// The controllers of the two shop pages: HomeWebControl (view 1: the start,
// profile and logout pages, the internet watch every 10 s with the local home
// page as fall-back) and CatalogueWebControl (view 2: the catalogue, or the
// local connection-error page when the service names no address for it).
// They read page names from the configuration, ask the session component for
// the addresses and hand their views WEB_REQUESTs (IView::SetData). Both
// reach the shell and the back end through WEB_PAGE_PORT. No Qt type appears
// here.
#pragma once

#include <string>

#include "pages/framework/page_control.h"

class HomeWebControl : public CPageControl
{
public:
    static constexpr int kInternetTimer = 1214;

    explicit HomeWebControl(IView* view);

    void OnViewCreated() override;
    void OnTimer(int timerId) override;
    void OnServiceReady() override;
    void OnShowHomePage() override;
    void OnShowProfilePage() override;
    void OnOpenUrlInternal(const WSTRING& url) override;
    void OnDeviceRegistered() override;
    void OnDeviceInfoReady(const ZEVSTATUS& status) override;
    void OnDeviceDisconnected() override;
    void OnLanguageChanged() override;

    // Opens the named page, for the channel when one is given; shownOnly as in WEB_REQUEST (false for a
    // page that changes something at the service, such as the logout).
    void OpenPage(const std::u16string& pageName, const std::u16string& channel, bool shownOnly);
    void ShowLocalHome();
    void CheckInternet();

    // The internet state the last check saw (process-wide): 0 before the first, 1 offline, 2 online.
    static int GetRememberedInternetState();
    static void ForgetInternetState();

private:
    // The address when online and not empty, else the local home page.
    void Load(const std::u16string& url, bool shownOnly);
    // The model code step of the device information (the service's record).
    void TakeDeviceModel();

    std::u16string m_channel;
    std::u16string m_deviceChannel;
    // The service's record of the connected device came; the device information came before it.
    bool m_registered = false;
    bool m_modelWaiting = false;
};

class CatalogueWebControl : public CPageControl
{
public:
    explicit CatalogueWebControl(IView* view);

    void OnViewCreated() override;
    // While the error page shows, the catalogue comes back once the service
    // answers again; while the catalogue shows, a service that stopped
    // answering brings the error page.
    void OnTimer(int timerId) override;
    void OnShowCatalogPage() override;
    void OnDeviceRegistered() override;
    void OnDeviceDisconnected() override;
    void OnLanguageChanged() override;

    // The catalogue when the service answers, else the local error page.
    void ShowCatalog();

private:
    bool m_offline = false; // the error page is shown
};
