// UpdatesSimpleControl: the controller of the simple updates page, the compact
// form of the device-contents page (view 3 while design/installer1_showpackages
// is on). It keeps the device-contents page's validation, refresh and install
// commands and changes what the page shows: one message that says whether new
// packages wait, with up to seven of their names, a space warning in place of
// the list, and the More... button only for devices that offer more.
#pragma once

#include <cstdint>

#include "pages/device/device_contents_control.h"

class UpdatesSimpleControl : public DeviceContentsControl
{
public:
    // At most this many package names are listed; more end in "...".
    static constexpr int kMaxListedNames = 7;

    // port null: the default port.
    explicit UpdatesSimpleControl(IView* view, DEVICE_PAGE_PORT* port = nullptr);

    int GetNewPackageCount() const { return m_statusCount; }
    bool HasNoFitWarning() const { return m_noFitWarning; }

    // The summary of the simple page: the message with the names; the number listed.
    int FillRegionList() override;

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;

    // Event handlers.
    void OnBackupFinished(intptr_t p1) override;
    void OnDeviceConnected(intptr_t p1) override;
    void OnSpaceCalculated(const ZEVSTATUS& status) override;
    // The simple page shows no map.
    void OnEvent900082(intptr_t) override {}

private:
    bool ShowsMore();

    IView* m_view = nullptr;
    // Set while a space warning replaces the summary, so the next good space
    // result rebuilds it.
    bool m_noFitWarning = false;
};
