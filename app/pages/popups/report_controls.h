// The report popups' controllers. PopupErrorReportControl sends an error
// report for the status it was given, with the user's notes, only when the
// user presses Send; PopupIssueReportControl sends a device report for the
// information status, without notes. Both block the UI thread during the
// upload and stay open afterwards with only Close usable. The status belongs
// to the opener and outlives the controller.
#pragma once

#include <string>

#include "pages/framework/page_control.h"

// What both share: item 0 ends the popup, item 1 sends the report.
class PopupReportControl : public CPageControl
{
public:
    PopupReportControl(IView* view, const ZEVSTATUS* status) : CPageControl(view), mStatus(status) {}

    void OnViewCreated() override {}
    void OnCommand(int itemId, int code) override;

protected:
    virtual void Send() = 0;

    const ZEVSTATUS* mStatus;
};

class PopupErrorReportControl : public PopupReportControl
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

    using PopupReportControl::PopupReportControl;

    void RegisterItemIDs() override;
    void OnEditChanged(int itemId, std::u16string text) override { mNotes = std::move(text); }

private:
    void Send() override;

    std::u16string mNotes;
};

class PopupIssueReportControl : public PopupReportControl
{
public:
    enum Item
    {
        ItemCancel = 0,
        ItemSend = 1,
        ItemStatus = 4,
        ItemProgress = 5,
    };

    using PopupReportControl::PopupReportControl;

    void RegisterItemIDs() override;

private:
    void Send() override;
};
