/*
 * Checks how names and numbers are turned into token ids and back again. Ids come from separate
 * ranges: predefined ones given by maps, counted ones from 0x80000, number tokens around
 * 0x60000000 and dynamic ones from 0x80000000. A name keeps the id it received first, whichever
 * kind of request follows, and a mismatch is reported through an assertion. Id 0 is the answer for
 * null, empty and unknown names. Consecutive ids are stored in runs, and the last test has several
 * threads register the same names at once.
 */
#include "baselib/text/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Looks for the condition text inside each captured entry, so the rest of the report does not
// matter. A condition that merely begins with the given text matches as well.
bool Reported(const ASSERTION_CAPTURE& capture, const char* condition)
{
    for (const std::string& entry : capture.Entries())
        if (entry.find(std::string("Condition: ") + condition) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(TokenizerTest, PredefinedNamesKeepTheirIds)
{
    STATIC_TOKENIZER& tokenizer = STATIC_TOKENIZER::Instance();
    EXPECT_EQ(tokenizer.FindToken("SET"), 1u);
    EXPECT_EQ(tokenizer.FindToken("undefined"), 3u);
    EXPECT_EQ(tokenizer.FindToken("index"), 65u);
    EXPECT_EQ(tokenizer.FindToken("NOP"), 0u);
    // Two names can share an id: "undefined" finds 3, but 3 names back as "undef".
    EXPECT_STREQ(tokenizer.GetTokenName(3), "undef");
    EXPECT_STREQ(tokenizer.GetTokenName(54), "size");
    EXPECT_STREQ(tokenizer.GetTokenName(0), "");
    EXPECT_STREQ(tokenizer.GetTokenName(66), "");
    // The predefined ids form one run.
    EXPECT_EQ(tokenizer.GetRunLength(0), 66u);
}

TEST(TokenizerTest, CountedIdsAndNullNames)
{
    TOKENIZER tokenizer;
    EXPECT_EQ(tokenizer.GetToken(nullptr, false), 0u);
    // Null and empty names use up no id, so the first real name below still gets the start of the
    // counted range.
    EXPECT_EQ(tokenizer.GetToken("", true), 0u);
    EXPECT_EQ(tokenizer.GetToken("alpha", false), 0x80000u);
    EXPECT_EQ(tokenizer.GetToken("beta", false), 0x80001u);
    // A repeated name returns its existing id and does not move the counter.
    EXPECT_EQ(tokenizer.GetToken("alpha", false), 0x80000u);
    std::string transient = "gamma";
    // Dynamic ids have their own counter, so the two names counted before do not shift this one.
    EXPECT_EQ(tokenizer.GetDynamicToken(transient.c_str()), 0x80000000u);
    transient = "zzzzz"; // the registry holds its own copy
    EXPECT_EQ(tokenizer.GetDynamicToken("delta"), 0x80000001u);
    EXPECT_STREQ(tokenizer.GetTokenName(0x80000000u), "gamma");
    EXPECT_STREQ(tokenizer.GetTokenName(0x80001u), "beta");
    EXPECT_EQ(tokenizer.FindToken("gamma"), 0x80000000u);
    EXPECT_EQ(tokenizer.FindToken("missing"), 0u);
}

TEST(TokenizerTest, StaticAfterDynamicReports)
{
    ASSERTION_CAPTURE capture;
    TOKENIZER tokenizer;
    const TOKEN dynamic = tokenizer.GetDynamicToken("abc");
    // The existing dynamic id is returned, but a caller asking for a fixed one is reported.
    EXPECT_EQ(tokenizer.GetToken("abc", false), dynamic);
    EXPECT_TRUE(Reported(capture, "dynamic || !IsDynamicTokenId(tokenId)"));
    capture.Clear();
    const TOKEN fixed = tokenizer.GetToken("xyz", false);
    // The reverse order is accepted: a dynamic request is content with a fixed id, and nothing is
    // reported.
    EXPECT_EQ(tokenizer.GetDynamicToken("xyz"), fixed);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(TokenizerTest, NumberTokens)
{
    ASSERTION_CAPTURE capture;
    // An id is 0x60000000 plus the number. The range from -536870912 to 536870911 therefore fills
    // 0x40000000 to 0x7FFFFFFF exactly, and numbers outside it are reported and clamped to the
    // nearer end.
    const struct
    {
        int n;
        TOKEN_ID id;
        bool reported;
    } cases[] = {{0, 0x60000000u, false},
                 {-536870912, 0x40000000u, false},
                 {536870911, 0x7FFFFFFFu, false},
                 {536870912, 0x7FFFFFFFu, true},
                 {-600000000, 0x40000000u, true}};
    TOKENIZER tokenizer;
    for (const auto& c : cases)
    {
        capture.Clear();
        const TOKEN token = TOKENIZER::NumberToken(c.n);
        EXPECT_EQ(token, c.id) << c.n;
        EXPECT_EQ(Reported(capture, "IsNumberTokenId(tokenId)"), c.reported) << c.n;
        // The number is not spelled out: number tokens share one fixed name.
        EXPECT_STREQ(tokenizer.GetTokenName(token), "<number>");
    }
}

TEST(TokenizerTest, RangesAreCopiedAndOnlyDynamicRequestsRegister)
{
    TOKENIZER tokenizer;
    // The two names differ in case as well as in length, which lets the lookups below tell an
    // exact match from an upper-case one.
    PREDEFINED_TOKEN map[] = {{"size", 54}, {"SIZEX", 55}, {}};
    tokenizer.RegisterTokenMap(map);
    const char text[] = "sizex and more";
    EXPECT_EQ(tokenizer.GetTokenFromRange(CSTRING_RANGE(text, 4), false, false), 54u);
    // With the second argument true the text is looked up in upper case. SIZE is not registered,
    // so the result is 0, while five characters give SIZEX and 55.
    EXPECT_EQ(tokenizer.GetTokenFromRange(CSTRING_RANGE(text, 4), true, false), 0u);
    EXPECT_EQ(tokenizer.GetTokenFromRange(CSTRING_RANGE(text, 5), true, false), 55u);
    EXPECT_EQ(tokenizer.GetTokenFromRange(CSTRING_RANGE(text, 0), false, true), 0u);
    // The range ends in the middle of the text without a terminator, so the name has to be copied
    // before it can be stored.
    const TOKEN made = tokenizer.GetTokenFromRange(CSTRING_RANGE(text + 6, 3), false, true);
    EXPECT_TRUE(IsDynamicTokenId(made));
    EXPECT_STREQ(tokenizer.GetTokenName(made), "and");
    // A long name must be kept whole: finding it again by its full text gives the next dynamic id
    // after "and".
    const std::string longName(200, 'q');
    EXPECT_TRUE(
        IsDynamicTokenId(tokenizer.GetTokenFromRange(CSTRING_RANGE(longName.c_str(), 200), false, true)));
    EXPECT_EQ(tokenizer.FindToken(longName.c_str()), made + 1);
}

TEST(TokenizerTest, ConsecutiveIdsJoinOneRun)
{
    TOKENIZER tokenizer;
    PREDEFINED_TOKEN ten{"ten", 10}, twelve{"twelve", 12}, eleven{"eleven", 11};
    tokenizer.RegisterTokenMapItem(ten, true);
    tokenizer.RegisterTokenMapItem(twelve, true);
    EXPECT_EQ(tokenizer.GetRunCount(), 2u);
    // Id 11 closes the gap between the runs of 10 and 12, leaving one run of three.
    tokenizer.RegisterTokenMapItem(eleven, true);
    EXPECT_EQ(tokenizer.GetRunCount(), 1u);
    EXPECT_EQ(tokenizer.GetRunLength(10), 3u);
    EXPECT_STREQ(tokenizer.GetTokenName(11), "eleven");
    EXPECT_STREQ(tokenizer.GetTokenName(12), "twelve");

    PREDEFINED_TOKEN nine{"nine", 9};
    // A run also grows at the front: 9 to 12 makes four.
    tokenizer.RegisterTokenMapItem(nine, true);
    EXPECT_EQ(tokenizer.GetRunLength(9), 4u);

    ASSERTION_CAPTURE capture;
    // The name is already known as 10. The conflict is reported and the item's own id is rewritten
    // from 20 to 10.
    PREDEFINED_TOKEN clash{"ten", 20};
    tokenizer.RegisterTokenMapItem(clash, true);
    EXPECT_TRUE(Reported(capture, "tokenMapItem.get_token_id() == tokenId"));
    EXPECT_EQ(clash.id, 10u);
    PREDEFINED_TOKEN counted{"counted", 0};
    // The item comes without an id and receives the first counted one, written back into it.
    tokenizer.RegisterTokenMapItem(counted, false);
    EXPECT_EQ(counted.id, 0x80000u);
}

// Objects are named on whichever thread makes them: threads registering the
// same names at once must agree on one id per name, and every id names back.
TEST(TokenizerTest, ThreadsRegisteringAtOnceAgreeOnIds)
{
    TOKENIZER tokenizer;
    constexpr int kThreads = 8, kNames = 500;
    // Sized before the threads start, and each thread writes only to its own row, so the table
    // needs no lock.
    std::vector<std::vector<TOKEN>> seen(kThreads, std::vector<TOKEN>(kNames));
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop changes t while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kNames; ++i)
                {
                    // 7 and 500 have no common factor, so each thread visits each name exactly
                    // once, in an order shifted by its number. For i = 1, thread 0 takes name 7
                    // and thread 1 takes name 8, so they keep meeting on nearby names.
                    const std::string name = "shared_name_" + std::to_string((i * 7 + t) % kNames);
                    seen[t][(i * 7 + t) % kNames] = tokenizer.GetDynamicToken(name.c_str());
                    (void)tokenizer.GetTokenName(seen[t][(i * 7 + t) % kNames]);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // Runs after the joins, so the table is complete. Each thread's id is compared with that of
    // thread 0, and the id must then lead back to the name.
    for (int i = 0; i < kNames; ++i)
    {
        const std::string name = "shared_name_" + std::to_string(i);
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << name;
        EXPECT_STREQ(tokenizer.GetTokenName(seen[0][i]), name.c_str());
    }
}
