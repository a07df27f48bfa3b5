// PopupAboutControl, the about box's controller: fills the version, the
// configuration version, the update server and the update note once, and
// turns the box's buttons into the follow-up popups' events (closing the box
// first, so the popup queue opens them after it).
#pragma once

#include "pages/framework/page_control.h"

class PopupAboutControl : public CPageControl
{
public:
    enum Item
    {
        ItemClose = 0,
        ItemLicence = 1,
        ItemUpdateNote = 2,
        ItemNotice = 3,
        ItemVersionLabel = 4,
        ItemVersion = 5,
        ItemConfigLabel = 6,
        ItemConfig = 7,
        ItemServerLabel = 8,
        ItemServerLink = 9,
        ItemPicture = 11,
    };

    static constexpr int kConfigId = 1289;

    using CPageControl::CPageControl;

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
};
