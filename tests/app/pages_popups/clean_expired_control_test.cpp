// The expired-content popup: the rows in the list's order, Delete removing
// every handle through the back end with one refresh, a failure told to the
// user once, and a disconnect that closes it with nothing deleted.
#include "framework/gcom_init.h"
#include "pages/popups/clean_expired_control.h"
#include "pages/popups/self_update_flow.h"
#include "popup_fixture.h"

namespace
{
// Turns each row into one line of text as it arrives: three quoted columns and then the row's
// data, here the content's handle.
class ROWS_VIEW : public RECORDING_VIEW
{
public:
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        // The view gets an untyped pointer, so this cast holds only while the popup passes
        // TEXT_LIST_ROW records.
        const auto& record = *static_cast<const TEXT_LIST_ROW*>(row);
        rows.push_back(RecordText(record.texts[0]) + " " + RecordText(record.texts[1]) + " " +
                       RecordText(record.texts[2]) + " " + std::to_string(record.data));
    }
    std::vector<std::string> rows;
};

// Builds an object with its name under property 260 and its size under 1542. A null size leaves
// the property out altogether, which is not the same as a size of 0.
_ZEVROBJECT Content(uint32_t handle, const std::u16string& name, const int64_t* size)
{
    _ZEVROBJECT object;
    object.handle = handle;
    _ZEVPROPERTY text(RK_TYPE_STRING);
    text.id = _ZEVPROPID(260);
    text.value.SetString(name);
    object.properties.push_back(text);
    if (size != nullptr)
    {
        _ZEVPROPERTY bytes(RK_TYPE_INT64);
        bytes.id = _ZEVPROPID(1542);
        bytes.value.SetInt64(*size);
        object.properties.push_back(bytes);
    }
    return object;
}

class CleanExpiredTest : public PopupFixture
{
protected:
    void SetUp() override
    {
        PopupFixture::SetUp();
        if (g_pRepository == nullptr)
            g_pRepository = GCOMInit(); // the objects' property values live in the framework's variant server
        // Larger than 4294967295, so a size cut to 32 bits would show up in the listed row.
        const int64_t big = 5000000000LL;
        const int64_t small = 300;
        mPort.objects[7] = Content(7, u"Europe", &big);
        mPort.objects[3] = Content(3, u"Speed cams", nullptr);
        mPort.objects[9] = Content(9, u"Voices", &small);
    }
    PopupCleanExpiredControl& Open()
    {
        // The fixture's view pointer owns this object and mRows just looks at it. Another Open
        // replaces the view, so rows always belong to the latest popup.
        mRows = new ROWS_VIEW;
        mView.reset(mRows);
        mView->SetControlId(0, 1051);
        mView->SetControlId(1, 1238);
        mView->SetControlId(2, 1064);
        auto* control = new PopupCleanExpiredControl(mView.get());
        control->RegisterItemIDs();
        // Given before OnViewCreated, which fills the list from it. The list is passed by address,
        // so a test that changes mHandles opens the popup again to see the effect.
        control->SetExpiredContents(&mHandles);
        control->OnViewCreated();
        return *control;
    }
    // Counts the refresh events and checks on the way that each one carries 113.
    size_t Refreshes()
    {
        size_t count = 0;
        for (const auto& [id, first] : mPort.Fired())
        {
            if (id == ZEV_EVENT_REFRESH)
            {
                EXPECT_EQ(first, 113);
                ++count;
            }
        }
        return count;
    }

    // Deliberately not ascending: a popup that sorted its handles would give 3, 7, 9 and fail the
    // order checks.
    std::list<uint32_t> mHandles{7, 3, 9};
    ROWS_VIEW* mRows = nullptr;
};

TEST_F(CleanExpiredTest, ListsTheContentInTheListsOrder)
{
    Open();
    EXPECT_EQ(mRows->rows, (std::vector<std::string>{
                               "\"Europe\" \"display Europe\" \"5000000000 B\" 7",
                               "\"Speed cams\" \"display Speed cams\" \"0 B\" 3", // no size: 0
                               "\"Voices\" \"display Voices\" \"300 B\" 9",
                           }));
    // The rows must lie between these two calls, so they are the first and the last thing the view
    // records.
    EXPECT_EQ(mView->Calls().front(), "BeginFillList(1064)");
    EXPECT_EQ(mView->Calls().back(), "EndFillList(1064)");
}

TEST_F(CleanExpiredTest, DeleteRemovesEveryHandleAndRefreshesOnce)
{
    PopupCleanExpiredControl& control = Open();
    control.OnCommand(1051, 0);
    // Clearing and closing each cover all three handles in the list's order, yet only one refresh
    // follows.
    EXPECT_EQ(mPort.cleared, (std::vector<uint32_t>{7, 3, 9}));
    EXPECT_EQ(mPort.closed, (std::vector<uint32_t>{7, 3, 9}));
    EXPECT_TRUE(mPort.objects.empty());
    EXPECT_EQ(Refreshes(), 1u);
    EXPECT_TRUE(mPort.boxes.empty());
    EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});
}

TEST_F(CleanExpiredTest, WhatCouldNotBeRemovedIsToldNotHidden)
{
    PopupCleanExpiredControl& control = Open();
    // Gone before Delete: the fetch and the removal fail, the close still runs.
    mPort.objects.erase(3);
    control.OnCommand(1051, 0);
    // The popup had already listed 3 when the object went, so its removal is still tried, and the
    // failure does not keep 9 from being handled.
    EXPECT_EQ(mPort.cleared, (std::vector<uint32_t>{7, 3, 9}));
    EXPECT_EQ(mPort.closed, (std::vector<uint32_t>{7, 3, 9}));
    EXPECT_EQ(Refreshes(), 1u);
    ASSERT_EQ(mPort.boxes.size(), 1u);
    EXPECT_NE(mPort.boxes[0].find("could not be removed"), std::string::npos);
    // The object can no longer be fetched, so the message has no name to show for it.
    EXPECT_NE(mPort.boxes[0].find("[Unknown]"), std::string::npos);
    EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});

    // The next collection reports it expired again: told once, it is not offered again.
    mPort.objects[3] = Content(3, u"Speed cams", nullptr);
    // The object is back, so a missing object cannot explain the empty offer. What counts is the
    // earlier failure, and it is remembered beyond one controller, since Open makes a new one.
    mHandles = {3};
    EXPECT_FALSE(Open().HasContents());
}

TEST_F(CleanExpiredTest, AHandleWhoseObjectHasGoneIsNeitherListedNorDeletedAgain)
{
    // An offer queued before an earlier one deleted this content.
    mPort.objects.erase(3);
    // Here the object is gone before the popup opens, unlike the failed removal above: 3 gets no
    // row, no removal is tried and the user is told nothing.
    PopupCleanExpiredControl& control = Open();
    EXPECT_TRUE(control.HasContents());
    EXPECT_EQ(mRows->rows.size(), 2u);
    control.OnCommand(1051, 0);
    EXPECT_EQ(mPort.cleared, (std::vector<uint32_t>{7, 9}));
    EXPECT_TRUE(mPort.boxes.empty());

    // When no handle in the list has an object any more, the popup reports that it has no
    // contents.
    mHandles = {3};
    EXPECT_FALSE(Open().HasContents()) << "nothing left to offer";
}

TEST_F(CleanExpiredTest, ADisconnectClosesWithNothingDeleted)
{
    PopupCleanExpiredControl& control = Open();
    // The popup ends with the same result as after Delete, so the empty cleared list and the
    // absent refresh are what tell the two apart.
    control.OnDeviceDisconnected();
    EXPECT_TRUE(mPort.cleared.empty());
    EXPECT_EQ(Refreshes(), 0u);
    EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});
}
} // namespace
