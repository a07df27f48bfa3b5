/*
 * Checks translation end to end: language packs are written as zip files, a language is chosen in
 * the registry, and the texts that come back are compared. Tests of the static CMainAppControl
 * functions share one cache and one Localization instance, so each writes its packs, sets the
 * language and clears the cache before asking. The PackChoice tests instead build Localization
 * objects of their own over folders emptied beforehand. Missing keys and failed assertions are
 * observed through the log sink and ASSERTION_CAPTURE.
 */
#include "shell/localization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QLibraryInfo>

#include "backend/zevr.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/events/zev_events.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell_fixture.h"
#include "ui/menu.h"

namespace
{

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(ShellEnvironment::Instance());

// One entry per line, key before the equals sign. A quoted entry writes a line feed as backslash
// and n, so the key "Two\\nlines" is found by a text with a real line feed. Welcome holds the
// placeholder twice to show that every occurrence is replaced, and the entries with % formats
// serve the test of filled-in texts.
const std::u16string kEnglish = u"Settings=Settings (en)\r\n"
                                u"Welcome=Welcome to %brand%, %brand% greets you\r\n"
                                u"\"Two\\nlines\"=\"Two\\nlines (en)\"\r\n"
                                u"Copied=%d of %d maps copied to %ls\r\n"
                                u"Device=\"Device:\\n%s\\n\"\r\n"
                                u"Done=%d%% done\r\n"
                                u"Pair=%s: %s\r\n";
// Shares only the key Settings with the English pack, which is enough to tell which language
// answered.
const std::u16string kGerman = u"Settings=Einstellungen\r\n";

// The packs every test of the cache sees: English (2057) and German (1031).
void WriteStandardPacks()
{
    // The fields are language key, lcid, dictionary, version and content id. The lcid is written
    // in hexadecimal without a prefix: 809 is 8 * 256 + 9 = 2057.
    WritePack(ShellEnvironment::PackFolder() + "/english.zip", {"ENG", "809", kEnglish, 3, 11});
    WritePack(ShellEnvironment::PackFolder() + "/german.zip", {"GER", "407", kGerman, 3, 12});
}

// Copies the result into a string so that EXPECT_EQ compares characters. Two plain char16_t
// pointers would be compared by address, which is what the tests of the cache want, and those call
// TranslateText directly.
std::u16string T(const char16_t* key)
{
    // The copy also keeps a test's value independent of the cache entry it came from.
    return CMainAppControl::TranslateText(key);
}

// Follows one key through its plain form, its form in {: and :} marks, and the cache, then turns
// to keys without an entry.
TEST(Translation, KeysBracesBrandingCacheAndMissingKeys)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    // Texts cached by an earlier test would otherwise answer here, whatever packs and language
    // were just set.
    CMainAppControl::ClearTranslationCache();

    EXPECT_EQ(T(u"Settings"), u"Settings (en)");
    EXPECT_EQ(T(u"{:Settings:}"), u"Settings (en)");
    EXPECT_EQ(T(u"Two\nlines"), u"Two\nlines (en)");
    EXPECT_EQ(T(u"Welcome"), u"Welcome to Quorvex, Quorvex greets you");
    const char16_t* first = CMainAppControl::TranslateText(u"Settings");
    // Compares addresses: a second request must return the very text cached by the first, not an
    // equal copy.
    EXPECT_EQ(CMainAppControl::TranslateText(u"Settings"), first);

    // Untranslated: the key itself, branded, logged once; an empty text quietly.
    EXPECT_EQ(T(u"{:No such key %brand%:}"), u"No such key Quorvex");
    // Asked a second time only for the count below, which must stay at one.
    EXPECT_EQ(T(u"{:No such key %brand%:}"), u"No such key Quorvex");
    // The log line quotes the key as it was asked, marks and placeholder included, although the
    // text handed back is stripped and branded.
    EXPECT_EQ(CAPTURE_SINK::Count("Missing localization key (ENG): \"{:No such key %brand%:}\""), 1);
    EXPECT_EQ(T(u""), u"");
    EXPECT_EQ(CAPTURE_SINK::Count("Missing localization key (ENG): \"\""), 0);
    // A translation asked for as a key is known: no log line.
    EXPECT_EQ(T(u"Settings (en)"), u"Settings (en)");
    EXPECT_EQ(CAPTURE_SINK::Count("\"Settings (en)\""), 0);
}

// A page hands its filled-in or branded translations to labels that translate
// again: those are known texts; what no pack translates is still logged.
TEST(Translation, TranslationsFilledInOrBrandedAreNoMissingKeys)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    // A text counts as known when it fits a translation whose formats are filled in. "3 of 5 maps
    // copied to Demo Navigator" fits "%d of %d maps copied to %ls" with 3, 5 and the name, and
    // "50% done" fits "%d%% done", where %% stands for one percent sign. "3 of 5 maps copied"
    // lacks the fixed words " to " and is therefore missing.
    const struct
    {
        const char16_t* text;
        // The closing quote is part of the pattern where the whole text is meant; the Device case
        // leaves it out and matches on the beginning of the text alone.
        const char* logged; // as the log line quotes it
        bool missing;
    } cases[] = {
        {u"Welcome to Quorvex, Quorvex greets you", "\"Welcome to Quorvex, Quorvex greets you\"", false},
        {u"3 of 5 maps copied to Demo Navigator", "\"3 of 5 maps copied to Demo Navigator\"", false},
        {u"Device:\nDemo Navigator 5\nInternal memory: 2 GB\n", "\"Device:\nDemo Navigator 5", false},
        {u"50% done", "\"50% done\"", false},
        {u"3 of 5 maps copied", "\"3 of 5 maps copied\"", true},         // the format's end is not there
        {u"Device: Demo Navigator", "\"Device: Demo Navigator\"", true}, // nor its line breaks
        {u"Status: ready", "\"Status: ready\"", true},                   // "%s: %s" has no words of its own
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        // Known or missing, the text comes back unchanged; the two kinds differ only in the log.
        EXPECT_EQ(T(c.text), c.text);
        EXPECT_EQ(CAPTURE_SINK::Count(std::string("Missing localization key (ENG): ") + c.logged),
                  c.missing ? 1 : 0);
    }
}

// A string resource's text is its key; an id without one gives the empty text.
TEST(Translation, ByResourceIdTranslatesTheResourceText)
{
    WriteStandardPacks();
    SetLanguage(0x407);
    CMainAppControl::ClearTranslationCache();
    // Only 61001 gets a text; 61002 below stays unregistered to show the empty result.
    RegisterStringResource(61001, u"Settings");

    EXPECT_EQ(std::u16string(CMainAppControl::TranslateTextById(61001)), u"Einstellungen");
    // Asking by id and asking by the resource's text must lead to the same translation.
    EXPECT_EQ(CMainAppControl::TranslateTextById(61001), CMainAppControl::TranslateText(u"Settings"));
    EXPECT_EQ(std::u16string(CMainAppControl::TranslateTextById(61002)), u"");
}

// Pages keep the pointers they were given, so a change of language must hand out new texts without
// invalidating the old ones.
TEST(Translation, LanguageChangeGivesNewPointersAndKeepsOldTexts)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    const char16_t* english = CMainAppControl::TranslateText(u"Settings");
    // The counter tells holders of translated texts that theirs are outdated; it must rise by
    // exactly one for one change.
    const uint32_t generation = CMainAppControl::GetTranslationGeneration();

    SetLanguage(0x407);
    // SetLanguage of the fixture only writes the registry value; this call makes the running
    // program take it over.
    CMainAppControl::OnLanguageChanged();
    EXPECT_EQ(CMainAppControl::GetTranslationGeneration(), generation + 1);
    const char16_t* german = CMainAppControl::TranslateText(u"Settings");
    EXPECT_NE(german, english);
    EXPECT_EQ(std::u16string(german), u"Einstellungen");
    // Reads through the pointer obtained before the change, so the old text must still exist and
    // be unaltered.
    EXPECT_EQ(std::u16string(english), u"Settings (en)");
    EXPECT_EQ(Localization::GetInstance().GetActiveLocalization()->languageKey, u"GER");

    // A language no pack has falls back to English.
    SetLanguage(9999);
    CMainAppControl::OnLanguageChanged();
    EXPECT_EQ(T(u"Settings"), u"Settings (en)");
}

// A key outside ASCII raises one assertion, but the caller still gets its text.
TEST(Translation, NonAsciiKeyComesBackAsItselfAfterTheReport)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    // Has to exist before the key is asked, or the assertion would not be counted.
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(T(u"Caf\u00e9"), u"Caf\u00e9");
    EXPECT_EQ(capture.Count(), 1);
}

// Four threads read a plain and a marked key while the main thread keeps emptying the cache. Each
// reads the returned text after the call, so a text must outlive the clearing that drops it from
// the cache.
TEST(Translation, ThreadsTranslateWhileTheCacheIsEmptied)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    // The workers only count mismatches; the one expectation is checked on the main thread after
    // they have ended.
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                while (!stop)
                {
                    if (std::u16string(CMainAppControl::TranslateText(u"Settings")) != u"Settings (en)")
                        ++wrong;
                    // The marked form is a different key with the same translation, so two entries
                    // are refilled after each clearing.
                    if (std::u16string(CMainAppControl::TranslateText(u"{:Settings:}")) != u"Settings (en)")
                        ++wrong;
                }
            });
    // Twenty rounds with a pause of 2 ms keep the readers running for at least 40 ms and let them
    // refill the cache between clearings.
    for (int i = 0; i < 20; ++i)
    {
        CMainAppControl::ClearTranslationCache();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Must come before the joins, since the workers loop until they see it.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // Once the clearing ends, every thread again gets the one cached pointer.
    const char16_t* cached = CMainAppControl::TranslateText(u"Settings");
    const char16_t* other = nullptr;
    // The join makes sure the pointer has been written before it is read below.
    std::thread([&] { other = CMainAppControl::TranslateText(u"Settings"); }).join();
    EXPECT_EQ(other, cached);
}

// Records the first words of the events it receives.
class EVENT_RECORDER : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        words.push_back({id, first});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Claims no bound target; the tests subscribe and unsubscribe by the recorder's own address.
    bool IsBoundTo(const void*) const override { return false; }
    // Pairs of event id and first argument in order of arrival; the second argument is dropped.
    std::vector<std::pair<ZEVEventType, intptr_t>> words;
};

// Both event types are recorded, so a language change announced without need would show up as an
// extra pair and fail the comparison.
TEST(Translation, PackUpdateWithoutNewPacksReportsNothingUpdatedAndKeepsTheLanguage)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    EXPECT_EQ(T(u"Settings"), u"Settings (en)");
    EVENT_RECORDER recorder;
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, &recorder, false);
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_LANGUAGE_CHANGED, &recorder, false);
    const uint32_t generation = CMainAppControl::GetTranslationGeneration();
    // With nothing new to take over, the update sends just two status messages, 27 and then 28.
    Localization::GetInstance().UpdatePacks(2);
    // The recorder is a local object and must be unsubscribed before it goes out of scope. Doing
    // it here also keeps later events out of the comparison.
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, &recorder, false);
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_LANGUAGE_CHANGED, &recorder, false);
    const std::vector<std::pair<ZEVEventType, intptr_t>> expected = {{ZEV_EVENT_STATUS_MESSAGE, 27},
                                                                     {ZEV_EVENT_STATUS_MESSAGE, 28}};
    EXPECT_EQ(recorder.words, expected);
    // An unchanged generation means that texts already handed out stay current.
    EXPECT_EQ(CMainAppControl::GetTranslationGeneration(), generation);
    EXPECT_EQ(T(u"Settings"), u"Settings (en)");

    // A language change is announced to the pages.
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_LANGUAGE_CHANGED, &recorder, false);
    CMainAppControl::OnLanguageChanged();
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_LANGUAGE_CHANGED, &recorder, false);
    // Two status messages from the update and one language change make three; the assertion also
    // guards the call of back() below.
    ASSERT_EQ(recorder.words.size(), 3u);
    EXPECT_EQ(recorder.words.back().first, ZEV_EVENT_LANGUAGE_CHANGED);
}

// Gives each test folders without the standard packs and English as the language. The tests then
// write the packs they need and build a Localization on the stack, away from the shared instance.
class PackChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // remove_all accepts a path that does not exist, so the first test needs no special case.
        // Only these two names are cleared from the runtime folder; a test that writes other packs
        // there has to delete them itself.
        std::filesystem::remove_all(ShellEnvironment::PackFolder() + "/english.zip");
        std::filesystem::remove_all(ShellEnvironment::PackFolder() + "/german.zip");
        std::filesystem::remove_all(ShellEnvironment::WorkingPackFolder());
        SetLanguage(0x809);
    }
    // The same cleaning afterwards keeps these special packs from reaching tests that run later in
    // the process.
    void TearDown() override { SetUp(); }
};

TEST_F(PackChoice, GreaterVersionWinsWhereverItLiesAndEqualVersionsKeepTheRuntimePack)
{
    // Version 3 in the runtime folder against version 5 in the working folder: the greater number
    // decides, not the folder.
    WritePack(ShellEnvironment::PackFolder() + "/english.zip", {"ENG", "809", u"Settings=v3\r\n", 3});
    WritePack(ShellEnvironment::WorkingPackFolder() + "/zz_english.zip",
              {"ENG", "809", u"Settings=v5\r\n", 5});
    // A folder with a pack's name is no pack, and listed first it must not end the search.
    std::filesystem::create_directories(ShellEnvironment::WorkingPackFolder() + "/aa.zip");
    {
        // Each block builds a new object, because the packs on disk change between the two.
        Localization localization;
        EXPECT_EQ(localization.Translate(u"Settings"), u"v5");
        EXPECT_EQ(localization.GetActiveLocalization()->version, 5u);
    }
    // Replaces the version 5 pack under the same path, so both folders now offer version 3.
    WritePack(ShellEnvironment::WorkingPackFolder() + "/zz_english.zip",
              {"ENG", "809", u"Settings=v3 working\r\n", 3});
    {
        Localization localization;
        EXPECT_EQ(localization.Translate(u"Settings"), u"v3");
        // The working folder's path runs through data/quorvex/workingdir, so "runtime" in the path
        // identifies the runtime pack.
        EXPECT_NE(localization.GetActiveLocalization()->zipPath.find(u"runtime"), std::u16string::npos);
    }
}

TEST_F(PackChoice, MalformedPacksAreSkippedWithALogLineAndTheFallbackIsUsed)
{
    // 0x40C is the lcid that the broken French packs below name, so the active language has no
    // usable pack and English must step in.
    SetLanguage(0x40C);
    WritePack(ShellEnvironment::PackFolder() + "/english.zip", {"ENG", "809", u"Settings=English\r\n"});
    // French three ways broken: no dictionary, not a zip, a licence name that leaves the folder.
    ASSERT_TRUE(WriteZip(ShellEnvironment::PackFolder() + "/french1.zip",
                         {{"info.ini", Utf16LeWithBom(u"[INFO]\r\nlanguagekey=FRA\r\nlcid=40C\r\n")}}));
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // packs are read.
    std::ofstream(ShellEnvironment::PackFolder() + "/french2.zip") << "not a zip";
    WritePack(ShellEnvironment::PackFolder() + "/french3.zip",
              {"FRA", "40C", u"Settings=Paramètres\r\n", 1, 0, "../../licence.rtf"});
    Localization localization;
    EXPECT_EQ(localization.Translate(u"Settings"), u"English");
    // Only the English pack survives; a broken one must not be listed either.
    EXPECT_EQ(localization.GetPacks().size(), 1u);
    EXPECT_GE(CAPTURE_SINK::Count("Language pack skipped"), 3);
    // The fixture clears only the English and German names, so these three would stay for later
    // tests.
    std::filesystem::remove(ShellEnvironment::PackFolder() + "/french1.zip");
    std::filesystem::remove(ShellEnvironment::PackFolder() + "/french2.zip");
    std::filesystem::remove(ShellEnvironment::PackFolder() + "/french3.zip");
}

TEST_F(PackChoice, WithoutAnyPackEveryTextIsItsKey)
{
    // Set up before the Localization, so an assertion raised while it is built would be counted as
    // well.
    ASSERTION_CAPTURE capture;
    Localization localization;
    // The marks are removed even when there is no dictionary to look in.
    EXPECT_EQ(localization.Translate(u"{:Settings:}"), u"Settings");
    EXPECT_EQ(localization.GetActiveLocalization(), nullptr);
    EXPECT_GE(capture.Count(), 1); // "m_ActiveLocalization"
}

// The replacement must not scan the text it has just inserted: "%brand% and %brand%" becomes
// "[%brand%] and [%brand%]". Scanning again would find the placeholder inside each inserted value.
TEST_F(PackChoice, BrandingReplacesEveryOccurrenceOnceAlsoWhenTheValueHoldsThePlaceholder)
{
    const std::string path = ShellEnvironment::PackFolder() + "/branding.ini";
    // The same content that ShellEnvironment::SetUp wrote, kept to restore the file at the end.
    const std::vector<uint8_t> original = Utf16LeWithBom(u"%brand%=Quorvex\r\n");
    const std::vector<uint8_t> recursive = Utf16LeWithBom(u"%brand%=[%brand%]\r\n");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(recursive.data()), std::streamsize(recursive.size()));
    WritePack(ShellEnvironment::PackFolder() + "/english.zip",
              {"ENG", "809", u"Hello=%brand% and %brand%\r\n"});
    {
        Localization localization;
        EXPECT_EQ(localization.Translate(u"Hello"), u"[%brand%] and [%brand%]");
    }
    // The branding file is shared by the whole test program; other tests expect the value Quorvex.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));
}

// "Settings\n\nWelcome" is three lines, the middle one empty: the outer two are translated and
// both line feeds stay. Leading and trailing line feeds must survive too, and an empty text stays
// empty.
TEST(MultilineText, EachLineIsTranslatedAndLineFeedsStay)
{
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    CMainSupport support;
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Settings", u"Settings (en)"},
        {u"Settings\n\nWelcome", u"Settings (en)\n\nWelcome to Quorvex, Quorvex greets you"},
        {u"Settings\n", u"Settings (en)\n"},
        {u"\nSettings", u"\nSettings (en)"},
        {u"", u""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(support.TranslateMultiline(text), expected);
}

} // namespace

// The toolkit's own texts (its standard dialogs' buttons) follow the program's
// language; English, and a language whose file is missing, keep its own texts.
TEST(Translation, TheToolkitsOwnTextsFollowTheLanguage)
{
    const std::filesystem::path file =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()) /
        "qtbase_de.qm";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "the toolkit's translations are not installed";
    // Qt keeps references to argc and argv, so both must live as long as the application object.
    int argc = 1;
    char name[] = "localization_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    WriteStandardPacks();
    CMainAppControl::ClearTranslationCache();
    T(u"Settings"); // the packs are read
    Localization& localization = Localization::GetInstance();
    // Looks the text up afresh on every call, so it shows whichever translation is installed at
    // that moment.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(); };

    localization.SetLanguage(0x407);
    EXPECT_EQ(cancel(), "Abbrechen");
    localization.SetLanguage(0x809);
    EXPECT_EQ(cancel(), "Cancel");
    localization.SetLanguage(0x407);
    // Had this stacked a second German translation, the change to English would remove one and
    // leave the other, and the last check would still read "Abbrechen".
    localization.InstallToolkitTranslation(); // again: one translation, not two
    EXPECT_EQ(cancel(), "Abbrechen");
    localization.SetLanguage(0x809);
    EXPECT_EQ(cancel(), "Cancel");
}

// The program asks for texts before the back end configures the log's
// outputs: a key missed then reaches them once they are in, and only once.
TEST(Translation, KeysMissedBeforeTheLogWasConfiguredReachItAfterwards)
{
    // The test needs the state before ZEVR_InitLogger, which an earlier test in the same process
    // may already have ended.
    if (DEBUG_LOGGER::GetInstance()->IsInited())
        GTEST_SKIP() << "the log was configured by an earlier test of this process";
    WriteStandardPacks();
    SetLanguage(0x809);
    CMainAppControl::ClearTranslationCache();
    const std::string early = "Missing localization key (ENG): \"Asked early\"";
    const std::string late = "Missing localization key (ENG): \"Asked late\"";

    T(u"Asked early");
    // The capture sink was registered by the environment, so it sees the line at once.
    EXPECT_EQ(CAPTURE_SINK::Count(early), 1);
    ZEVR_InitLogger();
    {
        // The lock covers just the late logging; the block releases it before the next texts are
        // asked.
        std::lock_guard<std::recursive_mutex> lock(CMainAppControl::GetTranslationLock());
        Localization::GetInstance().LogEarlyMissingKeys();
    }
    // One line from the miss itself and one from the later delivery to the configured outputs.
    EXPECT_EQ(CAPTURE_SINK::Count(early), 2);
    T(u"Asked late");
    // Clearing the cache makes both keys go through the lookup again, yet neither may be logged
    // again: the record of reported keys outlives the cache.
    CMainAppControl::ClearTranslationCache();
    T(u"Asked early");
    T(u"Asked late");
    EXPECT_EQ(CAPTURE_SINK::Count(early), 2);
    EXPECT_EQ(CAPTURE_SINK::Count(late), 1);
}
