/*
 * Runs the filter popup against the scripted port and a view that records its calls. Opening the
 * popup fills the list; a test then finds a row by its display text, hands that row's data back to
 * the control as a changed check, and clicks OK or Cancel. The outcome is read from the EndView
 * calls, the bytes of the filter file and what the categories let through. The categories live in
 * a registry shared by the whole process, so changes to the port that affect their entries must
 * come before the popup is first opened.
 */
#include <memory>

#include "filter_fixture.h"
#include "pages/transfer/transfer_filter_control.h"
#include "recording_view.h"

namespace
{

// Keeps the rows the popup lists: "display|category|checked".
class FILTER_VIEW final : public RECORDING_VIEW
{
public:
    // The base class records the call first, so list items keep their place among the other calls.
    // Texts and item data are then copied out of the row into two lists with matching indexes,
    // which Row relies on.
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        const auto& r = *static_cast<const FILTER_LIST_ROW*>(row);
        rows.push_back(FilterFixture::Narrow(r.displayText) + "|" + FilterFixture::Narrow(r.entry.category) +
                       (r.checked ? "|on" : "|off"));
        data.push_back(r.itemData);
    }
    std::vector<std::string> rows;
    std::vector<uint32_t> data;
};

class FilterPopupControl : public FilterFixture
{
protected:
    // Opening again destroys the former view and the control it owns, so a reference from an
    // earlier Open must not be used after this.
    PopupFilterControl& Open()
    {
        view = std::make_unique<FILTER_VIEW>();
        auto* control = new PopupFilterControl(view.get()); // the view owns it
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
    // The row of that display text.
    uint32_t Row(const std::string& display)
    {
        for (size_t i = 0; i < view->rows.size(); ++i)
        {
            // The separator is part of the comparison, so only a complete display text matches:
            // "Map" finds "Map|By Type|on" but would not find a row starting with "Maps|".
            if (view->rows[i].compare(0, display.size() + 1, display + "|") == 0)
                return view->data[i];
        }
        ADD_FAILURE() << display;
        return 0;
    }
    // The view turns the index into a control id, which needs the ids that Open has registered.
    void Click(PopupFilterControl& popup, int index) { popup.OnCommand(view->GetControlId(index), 0); }

    std::unique_ptr<FILTER_VIEW> view;
};

TEST_F(FilterPopupControl, GroupingRadioFollowsTheStoredChoice)
{
    struct CASE
    {
        std::optional<std::u16string> stored;
        std::vector<std::string> setMode;
    } cases[] = {
        {std::nullopt, {"SetMode(0, 0)"}},
        {u"By Type", {"SetMode(0, 1)"}},
        {u"No Grouping", {"SetMode(0, 2)"}},
        {u"Alphabetical", {}},
    };
    for (const CASE& c : cases)
    {
        port.grouping = c.stored;
        Open();
        EXPECT_EQ(view->CallsOf("SetMode"), c.setMode);
    }
    PopupFilterControl& popup = Open();
    for (auto [mode, name] :
         {std::pair{0, u"By Country"}, {1, u"By Type"}, {2, u"No Grouping"}, {-1, u"By Country"}})
    {
        // Scripts what the view answers for the radio. A mode of -1 falls back to the grouping by
        // country.
        view->Result("GetMode").number = mode;
        EXPECT_EQ(popup.GetGrouping(), name);
    }
}

TEST_F(FilterPopupControl, ListsEveryEntryByCategoryWithTheFilesChecks)
{
    // The file names a single entry; entries it does not mention stay checked.
    WriteFile("{\"By Type\" : {\"x-poi\" : false}}");
    PopupFilterControl& popup = Open();
    EXPECT_EQ(view->rows,
              (std::vector<std::string>{"Andere|By Country|on", "Deutschland|By Country|on",
                                        "Frankreich|By Country|on", "Spanien|By Country|on", "Map|By Type|on",
                                        "Points of interest|By Type|off", "Voice|By Type|on"}));
    const std::vector<std::string> calls = view->Calls();
    EXPECT_EQ(calls[1], "BeginFillList(1008)"); // after the radio value
    EXPECT_EQ(calls[calls.size() - 2], "EndFillList(1008)");
    EXPECT_EQ(calls.back(), "ShowItem(1007, false)");
    EXPECT_EQ(popup.GetListItemTooltip(1008, Row("Map"), nullptr), u"Nach Typ");
    EXPECT_EQ(popup.GetListItemTooltip(1008, Row("Andere"), nullptr), u"Nach Land");
}

TEST_F(FilterPopupControl, OkSavesTheChecksAndEnds)
{
    PopupFilterControl& popup = Open();
    EXPECT_EQ(popup.OnListValueChanged(0, Row("Frankreich"), 0), 1);
    Click(popup, PopupFilterControl::ITEM_OK);
    EXPECT_TRUE(port.questions.empty());
    EXPECT_EQ(view->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
    EXPECT_NE(FileBytes().find("\"France\" : false"), std::string::npos);

    // Everything checked again: OK deletes the file.
    PopupFilterControl& again = Open();
    // With France checked again nothing is filtered, and that state is kept as no file at all.
    again.OnListValueChanged(0, Row("Frankreich"), 1);
    Click(again, PopupFilterControl::ITEM_OK);
    EXPECT_FALSE(std::filesystem::exists(port.FilterFile()));
    EXPECT_EQ(view->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
}

TEST_F(FilterPopupControl, OkOnAnEmptyFilterAsksFirst)
{
    PopupFilterControl& popup = Open();
    // All four countries are unchecked while every type stays checked: one category with nothing
    // checked is enough to raise the question.
    for (const char* display : {"Andere", "Deutschland", "Frankreich", "Spanien"})
        popup.OnListValueChanged(0, Row(display), 0);

    // After this answer nothing is saved and the popup stays open, so the same control can take a
    // second OK below.
    port.answer = PopupFilterControl::kAnswerNo;
    Click(popup, PopupFilterControl::ITEM_OK);
    ASSERT_EQ(port.questions.size(), 1u);
    EXPECT_EQ(port.questions[0],
              u"Warning|Your current filter settings\nwill result in empty content list.\n\n"
              u"Do you want to continue?");
    EXPECT_TRUE(view->CallsOf("EndView").empty());
    EXPECT_FALSE(std::filesystem::exists(port.FilterFile()));
    EXPECT_FALSE(Country().Matches(MAP_FR)); // the checks stay as the user left them

    port.answer = 4;
    Click(popup, PopupFilterControl::ITEM_OK);
    EXPECT_EQ(port.questions.size(), 2u);
    EXPECT_EQ(view->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
    EXPECT_NE(FileBytes().find("\"Spain\" : false"), std::string::npos);
}

TEST_F(FilterPopupControl, CategoryWithoutEntriesDoesNotAsk)
{
    // An empty category has no checked entry either, yet it holds nothing back. The popup must
    // tell it from one whose entries were all unchecked.
    port.typeNames.clear();
    PopupFilterControl& popup = Open();
    Click(popup, PopupFilterControl::ITEM_OK);
    EXPECT_TRUE(port.questions.empty());
    EXPECT_EQ(view->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
}

TEST_F(FilterPopupControl, CancelPutsBackWhatTheFileHolds)
{
    WriteFile("{\"By Country\" : {\"Spain\" : false}}");
    const std::string before = FileBytes();
    PopupFilterControl& popup = Open();
    // One check is removed and one added, so Cancel has to restore in both directions: France to
    // checked and Spain to unchecked.
    popup.OnListValueChanged(0, Row("Frankreich"), 0);
    popup.OnListValueChanged(0, Row("Spanien"), 1);
    EXPECT_FALSE(Country().Matches(MAP_FR));
    Click(popup, PopupFilterControl::ITEM_CANCEL);
    EXPECT_EQ(view->CallsOf("EndView"), (std::vector<std::string>{"EndView(0)"}));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(Country().Matches(MAP_FR));
    EXPECT_FALSE(Country().Matches(SPEEDCAM_ES));
}

TEST_F(FilterPopupControl, RowsOutliveARebuildOfTheCountries)
{
    PopupFilterControl& popup = Open();
    // Taken before the rebuild, after which France has no entry. Using the row, or one out of
    // range such as 1000, must still return 1 and do no harm, and the old row for Spain must reach
    // the newly made entry.
    const uint32_t france = Row("Frankreich");
    // A content refresh while the popup is open rebuilds the country entries.
    port.store.clear();
    CTransferCategoryRegistry::Instance().GetAll(true);
    EXPECT_EQ(popup.OnListValueChanged(0, france, 0), 1);
    EXPECT_EQ(popup.OnListValueChanged(0, 1000, 0), 1);
    popup.OnListValueChanged(0, Row("Spanien"), 0);
    Country().RecomputeFlags();
    EXPECT_FALSE(Country().Matches(SPEEDCAM_ES));
    EXPECT_TRUE(Country().Matches(MAP_DE));
}

} // namespace
