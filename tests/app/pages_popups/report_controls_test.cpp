// The report popups' controllers: nothing is sent without Send, what is sent
// is the status and the notes the popup holds, and the popup ends in a state
// where only Close is usable, whatever the upload's outcome.
#include "pages/popups/report_controls.h"
#include "popup_fixture.h"

namespace
{
// Opens either popup the way the program needs it: view with its ids, controller on that view and
// mStatus, RegisterItemIDs, then OnViewCreated. The returned reference lasts until the next Open
// call, which replaces the view.
class ReportPopupTest : public PopupFixture
{
protected:
    PopupErrorReportControl& OpenError()
    {
        // Each pair is a logical index and its dialog id. The tests close with 1302, send with
        // 1308, type notes into 1305 and read the outcome from 1307.
        MakeView({{0, 1302}, {1, 1308}, {2, 1303}, {3, 1305}, {4, 1307}, {5, 1304}});
        auto* control = new PopupErrorReportControl(mView.get(), &mStatus);
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
    PopupIssueReportControl& OpenIssue()
    {
        // Without a notes field, indexes 2 and 3 stay unmapped; outcome text and progress keep 4
        // and 5 as in the error popup.
        MakeView({{0, 1344}, {1, 1343}, {4, 1351}, {5, 1350}});
        auto* control = new PopupIssueReportControl(mView.get(), &mStatus);
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }

    // The controllers get its address. TearDown deletes them with the view before this member is
    // destroyed.
    ZEVSTATUS mStatus{ZEVSTATUS_SYSTEM_INFO};
};

TEST_F(ReportPopupTest, ClosingSendsNothing)
{
    PopupErrorReportControl& error = OpenError();
    error.OnEditChanged(1305, u"typed but not sent");
    error.OnCommand(1302, 0);
    // Comparing the whole list also proves that opening the popup and typing recorded no view
    // call.
    EXPECT_EQ(mView->Calls(), std::vector<std::string>{"EndView(1)"});
    // The first view is replaced here, so error must not be used any more.
    PopupIssueReportControl& issue = OpenIssue();
    issue.OnCommand(1344, 0);
    EXPECT_EQ(mView->Calls(), std::vector<std::string>{"EndView(1)"});
    EXPECT_TRUE(mPort.uploads.empty());
}

TEST_F(ReportPopupTest, ErrorReportSendsTheNotesAndLeavesOnlyClose)
{
    for (bool succeeds : {true, false})
    {
        SCOPED_TRACE(succeeds);
        mPort.uploadSucceeds = succeeds;
        // The port lives through both rounds, unlike the view, so its uploads are emptied for the
        // size check below.
        mPort.uploads.clear();
        PopupErrorReportControl& control = OpenError();
        control.OnEditChanged(1305, u"it hung");
        control.OnCommand(1308, 0);
        ASSERT_EQ(mPort.uploads.size(), 1u);
        // Compares addresses: the port must be given this very status, not a copy.
        EXPECT_EQ(mPort.uploads[0].first, &mStatus);
        EXPECT_EQ(mPort.uploads[0].second, u"it hung");
        // Nothing can be changed or sent again.
        EXPECT_TRUE(Has("ShowItem(1308, false)"));
        EXPECT_TRUE(Has("EnableItem(1303, false)"));
        EXPECT_TRUE(Has("EnableItem(1305, false)"));
        EXPECT_TRUE(Has("SetItemText(1302, \"[Close]\")"));
        // Close is disabled before the bar reaches 50 and, as the last call, enabled again, so the
        // popup cannot be closed while the upload runs.
        EXPECT_LT(IndexOf("EnableItem(1302, false)"), IndexOf("SetProgress(5, 100, 50, 0, null, 0, 0)"));
        EXPECT_EQ(mView->Calls().back(), "EnableItem(1302, true)");
        // The bar may reach 100 on success alone; after a failure this line must be absent.
        EXPECT_EQ(Has("SetProgress(5, 100, 100, 0, null, 0, 0)"), succeeds);
        EXPECT_TRUE(Has(succeeds
                            ? "SetItemText(1307, \"[Error report has been succesfully sent. Thank you!]\")"
                            : "SetItemText(1307, \"[Failed to upload the error report!]\")"));
    }
    // Empty notes are still a report.
    mPort.uploads.clear();
    // uploadSucceeds is still false from the last round, which does not matter: the port records
    // the attempt before it answers.
    OpenError().OnCommand(1308, 0);
    ASSERT_EQ(mPort.uploads.size(), 1u);
    EXPECT_EQ(mPort.uploads[0].second, u"");
}

TEST_F(ReportPopupTest, IssueReportSendsTheInfoStatusWithoutNotes)
{
    for (bool succeeds : {true, false})
    {
        SCOPED_TRACE(succeeds);
        mPort.uploadSucceeds = succeeds;
        mPort.uploads.clear();
        PopupIssueReportControl& control = OpenIssue();
        control.OnCommand(1343, 0);
        ASSERT_EQ(mPort.uploads.size(), 1u);
        EXPECT_EQ(mPort.uploads[0].first->code, 1u);
        EXPECT_EQ(mPort.uploads[0].second, u"");
        EXPECT_TRUE(Has("EnableItem(1343, false)"));
        EXPECT_FALSE(Has("ShowItem(1343, false)")); // Send stays visible
        EXPECT_TRUE(Has("SetItemText(1344, \"[Close]\")"));
        EXPECT_TRUE(Has(succeeds
                            ? "SetItemText(1351, \"[Device report has been successfully sent. Thank you!]\")"
                            : "SetItemText(1351, \"[Failed to upload the device report!]\")"));
        EXPECT_EQ(mView->Calls().back(), "EnableItem(1344, true)");
        // Closing after a report gives the same result, 1, as closing without one.
        control.OnCommand(1344, 0);
        EXPECT_EQ(mView->Calls().back(), "EndView(1)");
    }
}
} // namespace
