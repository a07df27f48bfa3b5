// The licence popup's controller: the language menu, the licence read off the
// UI thread and shown when its answer arrives, the two modes, the language
// choice, missing files and the links it lets through.
#include <fstream>

#include "pages/popups/eula_control.h"
#include "popup_fixture.h"

namespace
{
struct MENU_RECORD
{
    std::string op;
    int id = 0;
    bool checked = false;
    std::u16string file;
};

// Keeps the licence fields of the menu records, which the plain record leaves out.
class EULA_VIEW final : public RECORDING_VIEW
{
public:
    void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        Keep("Add", item);
        RECORDING_VIEW::AddMenuItem(menuId, item);
    }
    void UpdateMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        Keep("Update", item);
        RECORDING_VIEW::UpdateMenuItem(menuId, item);
    }
    std::vector<MENU_RECORD> menu;

private:
    void Keep(const char* op, const PAGE_MENU_ITEM* item)
    {
        const auto* language = static_cast<const LANGUAGE_MENU_ITEM*>(item);
        menu.push_back({op, language->commandId, language->checked, language->licenceFile});
    }
};

class EulaPopupTest : public PopupFixture
{
protected:
    void SetUp() override
    {
        PopupFixture::SetUp();
        mPort.licenceDir = mDir.Path();
        mPort.languages = {{u"Deutsch", 1031, false, u"german.rtf"},
                           {u"English", 2057, true, u"english.rtf"}};
        Write("english.rtf", "{\\rtf1 English licence}");
        Write("german.rtf", std::string("{\\rtf1 Lizenz f\xFC") + "r alle}");
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(mDir.Path() / name, std::ios::binary) << bytes;
    }
    PopupEulaControl& Open(int mode)
    {
        auto view = std::make_unique<EULA_VIEW>();
        mEula = view.get();
        view->SetControlId(0, 1241);
        view->SetControlId(1, 1240);
        view->SetControlId(2, 1052);
        view->SetControlId(3, 1239);
        view->SetControlId(4, 1249);
        mView = std::move(view);
        auto* control = new PopupEulaControl(mView.get(), mode);
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
    // Lets the loader end and its answer arrive.
    void Answer(PopupEulaControl& control)
    {
        control.WaitForLoader();
        control.ProcessEvents();
    }
    int Answers()
    {
        int count = 0;
        for (const auto& [id, first] : mPort.Fired())
            count += id == ZEV_EVENT_EULA_ANSWER ? 1 : 0;
        return count;
    }

    TempDir mDir{"eula"};
    EULA_VIEW* mEula = nullptr;
};

TEST_F(EulaPopupTest, AgreementLoadsTheActiveLicenceThenOffersAcceptAndExit)
{
    PopupEulaControl& control = Open(0);
    ASSERT_EQ(mEula->menu.size(), 2u);
    EXPECT_EQ(mEula->menu[0].id, 1031);
    EXPECT_FALSE(mEula->menu[0].checked);
    EXPECT_TRUE(mEula->menu[1].checked);
    EXPECT_EQ(mEula->menu[1].file, u"english.rtf");
    EXPECT_TRUE(Has("ResetMenuSelection(1052)"));
    // While the text loads, neither answer can be given.
    EXPECT_TRUE(Has("ShowBusyIndicator()"));
    EXPECT_TRUE(Has("EnableItem(1240, false)"));
    EXPECT_TRUE(Has("EnableItem(1241, false)"));
    EXPECT_FALSE(Has("EnableItem(1240, true)"));

    Answer(control);
    EXPECT_TRUE(Has("SetItemText(1239, \"{\\u005Crtf1 English licence}\")"));
    EXPECT_TRUE(Has("SetItemText(1240, \"[Accept]\")"));
    EXPECT_TRUE(Has("SetItemText(1241, \"[Exit]\")"));
    EXPECT_TRUE(Has("EnableItem(1240, true)"));
    EXPECT_TRUE(Has("EnableItem(1241, true)"));
    EXPECT_TRUE(Has("HideBusyIndicator()"));
    EXPECT_EQ(mPort.CacheClears(), 1);
    EXPECT_EQ(Answers(), 1);

    mView->ClearCalls();
    control.OnCommand(1240, 0);
    control.OnCommand(1241, 0);
    EXPECT_EQ(mView->CallsOf("EndView"), (std::vector<std::string>{"EndView(1)", "EndView(0)"}));
}

TEST_F(EulaPopupTest, ReadOnlyViewHasOnlyAClose)
{
    PopupEulaControl& control = Open(1);
    EXPECT_TRUE(Has("ShowItem(1240, false)"));
    EXPECT_TRUE(Has("ShowItem(1052, false)"));
    EXPECT_TRUE(Has("SetItemText(1241, \"[Close]\")"));
    Answer(control);
    EXPECT_FALSE(Has("SetItemText(1241, \"[Exit]\")"));
    EXPECT_FALSE(Has("EnableItem(1240, true)"));
    EXPECT_TRUE(Has("EnableItem(1241, true)"));
    control.OnCommand(1241, 0);
    EXPECT_EQ(mView->CallsOf("EndView").back(), "EndView(0)");
}

TEST_F(EulaPopupTest, ChoosingALanguageSwitchesAndLoadsItsLicenceBytesAsTheyStand)
{
    PopupEulaControl& control = Open(0);
    Answer(control);
    mView->ClearCalls();
    mEula->menu.clear();
    control.OnCommand(1052, 1031);
    Answer(control);
    EXPECT_EQ(mPort.chosen, std::vector<int>{1031});
    ASSERT_EQ(mEula->menu.size(), 2u);
    EXPECT_EQ(mEula->menu[0].op, "Update");
    EXPECT_TRUE(mEula->menu[0].checked);
    EXPECT_FALSE(mEula->menu[1].checked);
    // 0xFC stays the character 0xFC: no code-page conversion.
    EXPECT_TRUE(Has("SetItemText(1239, \"{\\u005Crtf1 Lizenz f\\u00FCr alle}\")"));

    // The active language again reloads its text.
    mView->ClearCalls();
    control.OnCommand(1052, 1031);
    Answer(control);
    EXPECT_EQ(CountPrefix("SetItemText(1239, "), 1u);
    EXPECT_EQ(Answers(), 3);
}

// The texts link the service's help page: the embedded service listens on a port of its own at every
// start, so the address is the one this start reaches, written in as RTF text.
TEST_F(EulaPopupTest, TheLicencesLinkIsTheHelpPageOfTheServiceThisStartReaches)
{
    Write("english.rtf", "{\\rtf1 More: %help_url%\\par}");
    PopupEulaControl& control = Open(0);
    Answer(control);
    EXPECT_TRUE(Has("SetItemText(1239, \"{\\u005Crtf1 More: http://127.0.0.1:8080/shop/help\\u005Cpar}\")"));

    const struct
    {
        const char16_t* text;
        const char16_t* address;
        const char16_t* shown;
    } cases[] = {
        {u"a %help_url% b %help_url%", u"http://h/x", u"a http://h/x b http://h/x"},
        {u"no link here", u"http://h/", u"no link here"},
        {u"see %help_url%.", u"", u"see ."}, // no service address: no link
        {u"%help_url%", u"http://h/{a}\\b", u"http://h/\\{a\\}\\\\b"},
        {u"%help_url%", u"http://h\u00FC/\u4E2D", u"http://h\\u252?/\\u20013?"},
        {u"%help_url%", u"http://h/%help_url%", u"http://h/%help_url%"}, // filled once, not again
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(PopupEulaControl::FillHelpUrl(cases[i].text, cases[i].address), cases[i].shown)
            << "case " << i;
}

TEST_F(EulaPopupTest, MissingLicenceOrNoPacksLeavesTheTextButNeverLocksTheUserOut)
{
    std::filesystem::remove(mDir.Path() / "english.rtf");
    PopupEulaControl& control = Open(0);
    Answer(control);
    EXPECT_EQ(CountPrefix("SetItemText(1239, "), 0u);
    EXPECT_TRUE(Has("EnableItem(1240, true)")); // the answer still comes
    EXPECT_EQ(Answers(), 1);

    // Without packs nothing loads and nothing answers; the buttons were never disabled.
    mPort.languages.clear();
    PopupEulaControl& bare = Open(0);
    Answer(bare);
    EXPECT_TRUE(mView->CallsOf("EnableItem").empty());
    EXPECT_FALSE(Has("ShowBusyIndicator()"));
    EXPECT_EQ(Answers(), 1);
}

TEST_F(EulaPopupTest, OnlyWebAddressesOfTheLicenceOpen)
{
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"http://a.example/x", u"http://a.example/x"},
        {u"HTTPS://A.EXAMPLE", u"HTTPS://A.EXAMPLE"},
        {u"www.example.com", u""},
        {u"http", u""},
        {u"httpx://example", u""},
        {u"file:///etc/passwd", u""},
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(PopupEulaControl::LinkUrl(text), url) << RecordText(text);

    PopupEulaControl& control = Open(1);
    control.OpenUrl(1239, u"http://a.example/x", false, true);
    control.OpenUrl(1239, u"", false, true);
    EXPECT_EQ(mPort.urls, std::vector<std::u16string>{u"http://a.example/x"});
    const auto fired = mPort.Fired();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), std::pair<uint32_t, intptr_t>(ZEV_EVENT_OPEN_URL, 0)),
              1);
}
} // namespace

// Before the side bar is made (the first start's licence) a stored link would
// wait for an opener that is not there: the browser is asked at once instead.
TEST_F(EulaPopupTest, ALinkGoesToTheSideBarOrStraightToTheBrowserWithoutOne)
{
    struct CASE
    {
        bool opener;
        bool external;
        intptr_t fired; // the open-link event's word, -1 for none
    };
    const CASE cases[] = {{true, true, 0}, {true, false, 2}, {false, true, -1}, {false, false, -1}};
    PopupEulaControl& control = Open(0);
    Answer(control); // the loader's own event comes before the links' events are counted
    const std::u16string url = u"http://a.example/terms";
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.opener) + "/" + std::to_string(c.external));
        mPort.linkOpener = c.opener;
        mPort.urls.clear();
        mPort.browsed.clear();
        const size_t before = mPort.Fired().size();
        control.OpenUrl(1239, url, false, c.external);
        const auto fired = mPort.Fired();
        const std::vector<std::pair<uint32_t, intptr_t>> sent(fired.begin() + ptrdiff_t(before), fired.end());
        const std::vector<std::u16string> one = {url};
        if (c.opener)
        {
            EXPECT_EQ(mPort.urls, one);
            EXPECT_TRUE(mPort.browsed.empty());
            EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, intptr_t>>{{ZEV_EVENT_OPEN_URL, c.fired}}));
        }
        else
        {
            EXPECT_TRUE(mPort.urls.empty());
            EXPECT_EQ(mPort.browsed, one);
            EXPECT_TRUE(sent.empty());
        }
    }
}
