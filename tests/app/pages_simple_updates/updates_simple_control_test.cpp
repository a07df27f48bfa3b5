// The simple updates page's controller on the real install model (the
// device-contents page's fixture): the summary with at most seven names, the
// space warnings and their recovery, the More... button and the backup's end.
#include "../pages_device/device_contents_fixture.h"
#include "baselib/debugtools/assert.h"
#include "pages/simple_updates/updates_simple_control.h"

namespace
{

class SimpleUpdatesFixture : public DeviceContentsFixture
{
protected:
    void SetUp() override
    {
        SetUiThreadQueue(&mQueue);
        mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mModelPort);
        mModel->SetSpaceResultTimeout(200);
        mView = std::make_unique<RECORDING_VIEW>();
        mSimple = new UpdatesSimpleControl(mView.get(), &mPort); // the view owns it
        mPage = mSimple;
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
    }

    // An item of region 1 whose newer version brings the package.
    void AddPackage(const std::u16string& package)
    {
        INSTALL_ITEM* item = Add(1, 0);
        item->versions = {Version(0, 1, 10), Version(1, 1, 20, 100, false, {package})};
    }
    // The message as the scripted port translates it: "[line]" per non-empty line.
    static std::string Translated(const std::string& text)
    {
        std::string out, line;
        for (size_t i = 0; i <= text.size(); ++i)
        {
            if (i == text.size() || text[i] == '\n')
            {
                if (!line.empty())
                    out += "[" + line + "]";
                if (i < text.size())
                    out += "\\u000A";
                line.clear();
            }
            else
            {
                line += text[i];
            }
        }
        return "SetItemText(1006, \"" + out + "\")";
    }
    // The summary of the one package "Alps": the heading translated, the name as it is.
    static std::string AlpsSummary()
    {
        std::string text = Translated("You have 1 new package to install:\n");
        return text.insert(text.size() - 2, "\\u000A-  Alps");
    }
    std::string LastMessage() const
    {
        std::string last;
        for (const std::string& line : mView->CallsOf("SetItemText"))
        {
            if (line.rfind("SetItemText(1006,", 0) == 0)
                last = line;
        }
        return last;
    }
    std::string LastColour() const
    {
        std::string last;
        for (const std::string& line : mView->CallsOf("SetItemTextColor"))
        {
            if (line.rfind("SetItemTextColor(1006,", 0) == 0)
                last = line;
        }
        return last;
    }
    static std::string Colour(COLORREF colour)
    {
        return "SetItemTextColor(1006, " + std::to_string(colour) + ")";
    }

    UpdatesSimpleControl* mSimple = nullptr;
};

TEST_F(SimpleUpdatesFixture, TheSummaryListsAtMostSevenNames)
{
    // The heading goes through the translation; the names are data and are
    // shown as they are (only the fix's name is a key).
    struct CASE
    {
        std::vector<std::u16string> packages;
        int count; // the number in the heading's "%d"
        std::string heading;
        std::string names;
    } cases[] = {
        {{}, 0, "Your device is up to date.", ""},
        {{u"Alps"}, 0, "You have 1 new package to install:\n", "\\u000A-  Alps"},
        {{u"Alps", u"Fix for navigation contents"},
         2,
         "You have 2 new packages to install:\n",
         "\\u000A-  Alps\\u000A-  [Fix for navigation contents]"},
        {{u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"P7"},
         7,
         "You have 7 new packages to install:\n",
         "\\u000A-  P1\\u000A-  P2\\u000A-  P3\\u000A-  P4\\u000A-  P5\\u000A-  P6\\u000A-  P7"},
        {{u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"P7", u"P8"},
         8,
         "You have 8 new packages to install:\n",
         "\\u000A-  P1\\u000A-  P2\\u000A-  P3\\u000A-  P4\\u000A-  P5\\u000A-  P6\\u000A-  P7\\u000A-  ..."},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.heading);
        TearDown();
        mManager.records.clear();
        SetUp();
        if (c.packages.empty())
            Add(1, 1);
        for (const std::u16string& package : c.packages)
            AddPackage(package);
        Run(GateEvents());
        std::string expected = Translated(c.heading);
        const size_t at = expected.find("%d");
        if (at != std::string::npos)
            expected.replace(at, 2, std::to_string(c.count));
        expected.insert(expected.size() - 2, c.names);
        EXPECT_EQ(LastMessage(), expected);
        EXPECT_EQ(mSimple->GetNewPackageCount(), c.count);
        EXPECT_EQ(LastColour(), Colour(RGB(228, 247, 252)));
        // With updates the space answer (no problem here) lets Install go.
        EXPECT_EQ(LastEnable(kInstall), c.packages.empty() ? 0 : 1);
    }
}

// "Download cache" reports the PC wherever it stands; "Not fit" alone the device.
TEST_F(SimpleUpdatesFixture, SpaceWarningsReplaceTheSummaryUntilTheSpaceSuffices)
{
    const std::string pc = Translated("You don't have enough space on your PC.");
    const std::string device = Translated("You don't have enough space on your device.");
    struct CASE
    {
        std::vector<std::u16string> storages;
        std::string message;
    } cases[] = {
        {{u"Download cache"}, pc},
        {{u"Download cache", u"Not fit"}, pc},
        {{u"Not fit", u"Download cache"}, pc},
        {{u"Device", u"Not fit"}, device},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.message);
        TearDown();
        mManager.records.clear();
        SetUp();
        AddPackage(u"Alps");
        mManager.SetSizes(c.storages);
        Run(GateEvents());
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(LastColour(), Colour(RGB(255, 0, 0)));
        EXPECT_EQ(LastEnable(kInstall), 0);
        EXPECT_TRUE(mSimple->HasNoFitWarning());

        // A later result without problems rebuilds the summary and offers Install.
        mManager.SetSizes({u"Device"});
        mSimple->RequestSpaceCalculation();
        Settle();
        EXPECT_EQ(LastMessage(), AlpsSummary());
        EXPECT_EQ(LastColour(), Colour(RGB(228, 247, 252)));
        EXPECT_EQ(LastEnable(kInstall), 1);
        EXPECT_FALSE(mSimple->HasNoFitWarning());
    }
}

// More... shows only for a device of a kind other than plain, and never when
// the configuration hides it.
TEST_F(SimpleUpdatesFixture, MoreShowsForDevicesThatOfferMore)
{
    struct CASE
    {
        bool showMore;
        int32_t kind;
        int shown; // the last ShowItem of More...: 1 shown, 0 hidden
    } cases[] = {{true, 0, 0}, {true, 2, 1}, {false, 2, 0}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "showmore " << c.showMore << " kind " << c.kind);
        TearDown();
        mPort.config["installer1_showmore"] = c.showMore;
        mPort.deviceKind = c.kind;
        SetUp();
        Add(1, 0);
        Run(GateEvents());
        EXPECT_EQ(LastShow(kMore), c.shown);
        EXPECT_EQ(mPage->GetPageState() & DeviceContentsControl::DeviceConnected,
                  uint32_t(DeviceContentsControl::DeviceConnected)); // the base still saw the device
    }
}

TEST_F(SimpleUpdatesFixture, TheEndOfABackupValidatesAgain)
{
    AddPackage(u"Alps");
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_STARTED));
    Run(GateEvents());
    EXPECT_FALSE(Validated());
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED));
    EXPECT_TRUE(Validated());
    EXPECT_EQ(mPage->GetPageState() & DeviceContentsControl::BackupRunning, 0u);
    EXPECT_EQ(LastMessage(), AlpsSummary());
}

TEST_F(SimpleUpdatesFixture, ARevalidationKeepsTheSummaryWhileTheModelIsBuiltAgain)
{
    AddPackage(u"Alps");
    Run(GateEvents());
    ASSERT_EQ(LastMessage(), AlpsSummary());
    // The request starts a new collection: the page shows the last summary
    // until the items are ready again, and fills nothing from a model being built.
    ASSERTION_CAPTURE capture;
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_CONTENT_REVALIDATE));
    EXPECT_TRUE(capture.Entries().empty()) << capture.Entries().front();
    EXPECT_EQ(LastMessage(), AlpsSummary());
}

} // namespace
