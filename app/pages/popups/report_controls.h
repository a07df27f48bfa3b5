// The report popups' controllers. PopupErrorReportControl sends an error
// report for the status it was given, with the user's notes, only when the
// user presses Send; PopupIssueReportControl sends a device report for the
// information status, without notes. Both block the UI thread during the
// upload and stay open afterwards with only Close usable. The status belongs
// to the opener and outlives the controller.
#pragma once

#include <string>

#include "pages/framework/page_control.h"

class PopupErrorReportControl : public CPageControl
{
public:
    enum Item
    {
        ItemClose = 0,
        ItemSend = 1,
        ItemCheck = 2,
        ItemNotes = 3,
        ItemStatus = 4,
        ItemProgress = 5,
    };

    PopupErrorReportControl(IView* view, const ZEVSTATUS* status) : CPageControl(view), mStatus(status) {}

    void RegisterItemIDs() override;
    void OnViewCreated() override {}
    void OnCommand(int itemId, int code) override;
    void OnEditChanged(int itemId, std::u16string text) override { mNotes = std::move(text); }

private:
    void Send();

    const ZEVSTATUS* mStatus;
    std::u16string mNotes;
};

class PopupIssueReportControl : public CPageControl
{
public:
    enum Item
    {
        ItemCancel = 0,
        ItemSend = 1,
        ItemStatus = 4,
        ItemProgress = 5,
    };

    PopupIssueReportControl(IView* view, const ZEVSTATUS* status) : CPageControl(view), mStatus(status) {}

    void RegisterItemIDs() override;
    void OnViewCreated() override {}
    void OnCommand(int itemId, int code) override;

private:
    void Send();

    const ZEVSTATUS* mStatus;
};
