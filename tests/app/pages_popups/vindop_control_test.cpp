// The vehicle-number and purchase-date check: what it refuses (patterns,
// impossible dates, the future, a pattern that does not compile) with which
// text, which offer a date gets, and how OK, Exit and a disconnect end it.
#include "baselib/debugtools/assert.h"
#include "pages/popups/vindop_control.h"
#include "popup_fixture.h"

namespace
{
// A view whose edit fields hold the texts the test types.
class VINDOP_VIEW : public RECORDING_VIEW
{
public:
    void GetItemText(int itemId, std::u16string* out) override
    {
        RECORDING_VIEW::GetItemText(itemId, out);
        if (out != nullptr)
            *out = itemId == 1335 ? vin : itemId == 1338 ? date : std::u16string();
    }
    std::u16string vin;
    std::u16string date;
};

constexpr const char16_t* kVin = u"QVXA1AB12CD345678";

class VinDopTest : public PopupFixture
{
protected:
    PopupVinDopControl& Open(const std::u16string& vin, const std::u16string& date, bool editable)
    {
        auto* view = new VINDOP_VIEW;
        mView.reset(view);
        for (const auto& [index, id] :
             std::vector<std::pair<int, int>>{{0, 1}, {1, 1341}, {3, 1335}, {4, 1338}, {5, 1340}})
            view->SetControlId(index, id);
        mEdits = view;
        auto* control = new PopupVinDopControl(view);
        control->RegisterItemIDs();
        control->SetData(vin, date, editable);
        control->OnViewCreated();
        return *control;
    }
    void Type(const std::u16string& vin, const std::u16string& date)
    {
        mEdits->vin = vin;
        mEdits->date = date;
    }

    VINDOP_VIEW* mEdits = nullptr;
    PopupVinDopControl mCheck{nullptr};
};

TEST_F(VinDopTest, RefusesMalformedInputWithItsReason)
{
    const std::u16string vinText = u"Invalid VIN format - please check and try again.";
    const std::u16string dateText = u"Please enter a valid date.";
    const std::u16string future = u"The date cannot be in the future.";
    const struct
    {
        const char16_t* vin;
        const char16_t* date;
        const std::u16string* reason;
    } cases[] = {
        {u"QVXA1AB12CD34567", u"1/1/2020", &vinText},   // 16 characters
        {u"QVXA1AB12CD3456789", u"1/1/2020", &vinText}, // 18
        {u"QVXA1AB12CD34567X", u"1/1/2020", &vinText},  // a letter among the last six
        {u"qvxa1AB12CD345678", u"1/1/2020", &vinText},  // the prefix is case-sensitive
        {u"AAAAAAB12CD345678", u"1/1/2020", &vinText},  // no such prefix
        {u"", u"1/1/2020", &vinText},
        {kVin, u"12/13/2015", &dateText}, // month 13
        {kVin, u"1/1/2011", &dateText},   // before 2012
        {kVin, u"01-01-2020", &dateText},
        {kVin, u"", &dateText},
        {kVin, u"31/02/2020", &dateText}, // passes the pattern, not the calendar
        {kVin, u"0/1/2020", &dateText},
        {kVin, u"00/01/2020", &dateText},
        {kVin, u"29/02/2023", &dateText},
        {kVin, u"16/6/2024", &future}, // tomorrow
        {kVin, u"1/1/2099", &future},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(RecordText(c.vin) + " " + RecordText(c.date));
        EXPECT_FALSE(mCheck.Check(c.vin, c.date, mPort.today));
        EXPECT_EQ(mCheck.GetMessage(), *c.reason);
    }
}

TEST_F(VinDopTest, ChoosesTheOfferByTheDate)
{
    const std::u16string guarantee = PopupVinDopControl::kGuaranteeMessage;
    const std::u16string annual = PopupVinDopControl::kAnnualMessage;
    const struct
    {
        const char16_t* date;
        const std::u16string* offer;
    } cases[] = {
        {u"1/3/2013", &guarantee},   // the window's first day
        {u"31/12/2013", &guarantee}, // its last
        {u"28/02/2013", &annual},    // the day before it, long ago
        {u"1/1/2014", &annual},      // the day after it
        {u"17/03/2024", &annual},    // exactly 90 days before 15/6/2024
        {u"18/03/2024", &guarantee}, // 89 days
        {u"15/6/2024", &guarantee},  // today
        {u"29/2/2024", &annual},     // a real 29 February
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(RecordText(c.date));
        EXPECT_TRUE(mCheck.Check(kVin, c.date, mPort.today));
        EXPECT_EQ(mCheck.GetMessage(), *c.offer);
    }
    // Prefixes with open positions take any letter or digit there, in either case.
    for (const char16_t* vin : {u"PLR0zAB12CD345678", u"ZEV9aAB12CD345678"})
        EXPECT_TRUE(mCheck.Check(vin, u"1/1/2020", mPort.today)) << RecordText(vin);
}

TEST_F(VinDopTest, APatternThatDoesNotCompileFailsEveryCheck)
{
    const ASSERTION_COUNTER asserts;
    mCheck.SetPatterns(u"^(QVX", u"");
    EXPECT_FALSE(mCheck.Check(kVin, u"1/1/2020", mPort.today));
    EXPECT_EQ(mCheck.GetMessage(), u"VIN validator pattern cannot be used: ^(QVX");
    mCheck.SetPatterns(u"^.*$", u"[");
    EXPECT_FALSE(mCheck.Check(kVin, u"1/1/2020", mPort.today));
    EXPECT_EQ(mCheck.GetMessage(), u"DOP validator pattern cannot be used: [");
    // An empty pattern keeps the one in use.
    mCheck.SetPatterns(u"", u"^[0-9/]+$");
    EXPECT_TRUE(mCheck.Check(u"anything", u"1/1/2020", mPort.today));
    EXPECT_EQ(asserts.GetCount(), 2);
}

TEST_F(VinDopTest, OkStaysOpenWithTheWarningUntilTheCheckPasses)
{
    PopupVinDopControl& control = Open(u"", u"", true);
    EXPECT_EQ(mView->Calls(), (std::vector<std::string>{"SetItemText(1335, \"\")", "SetItemText(1338, \"\")",
                                                        "ShowItem(1340, false)", "EnableItem(1335, true)"}));
    mView->ClearCalls();
    Type(u"QVXA1", u"1/1/2020");
    control.OnCommand(1, 0);
    EXPECT_TRUE(Has("SetItemText(1340, \"[Invalid VIN format - please check and try again.]\")"));
    EXPECT_TRUE(Has("ShowItem(1340, true)"));
    EXPECT_EQ(CountPrefix("EndView"), 0u);
    mView->ClearCalls();
    Type(kVin, u"1/1/2020");
    control.OnCommand(1, 0);
    EXPECT_TRUE(Has("ShowItem(1340, false)"));
    EXPECT_TRUE(Has("EndView(0)"));
    EXPECT_EQ(control.GetVin(), kVin);
    EXPECT_EQ(control.GetDate(), u"1/1/2020");
    EXPECT_TRUE(control.IsChanged());
    EXPECT_EQ(control.GetMessage(), PopupVinDopControl::kAnnualMessage);
}

TEST_F(VinDopTest, AcceptingUnchangedValuesLeavesTheFlagClear)
{
    // The device's own number cannot be edited, but it is still checked.
    PopupVinDopControl& control = Open(u"BAD", u"1/1/2020", false);
    EXPECT_TRUE(Has("EnableItem(1335, false)"));
    Type(u"BAD", u"1/1/2020");
    control.OnCommand(1, 0);
    EXPECT_EQ(CountPrefix("EndView"), 0u);
    PopupVinDopControl& same = Open(kVin, u"1/1/2020", false);
    Type(kVin, u"1/1/2020");
    same.OnCommand(1, 0);
    EXPECT_TRUE(Has("EndView(0)"));
    EXPECT_FALSE(same.IsChanged());
}

TEST_F(VinDopTest, ExitAndDisconnectEndWithTheirResults)
{
    PopupVinDopControl& control = Open(kVin, u"", true);
    mView->ClearCalls();
    control.OnCommand(1341, 0);
    control.OnDeviceDisconnected();
    EXPECT_EQ(mView->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)", "EndView(2)"}));
}
} // namespace
