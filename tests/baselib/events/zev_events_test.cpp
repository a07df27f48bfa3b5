/*
 * Walks the event table row by row and tries the lookups that search it. Table() fetches the rows
 * with their count, the loops check each row on its own, and fixed totals and a fixed set of
 * copied words pin the table as a whole. A row added to the table therefore needs the totals here
 * changed too, and a newly copied word needs an entry in the set.
 */
#include "baselib/events/zev_events.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace
{

// The count comes back through the reference argument. The rows are not copied, so a test can
// compare row addresses.
std::pair<const ZEV_EVENT_INFO*, size_t> Table()
{
    size_t count = 0;
    const ZEV_EVENT_INFO* rows = GetEventTable(count);
    return {rows, count};
}

TEST(EventVocabulary, IdsAndNamesAreUniqueAndCountsMatch)
{
    auto [rows, count] = Table();
    std::set<ZEVEventType> ids;
    std::set<std::string> names;
    size_t pageSubscribed = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ZEV_EVENT_INFO& row = rows[i];
        EXPECT_TRUE(ids.insert(row.id).second) << std::hex << row.id;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_GE(row.id, 0x900000u);
        EXPECT_LE(row.id, ZEV_EVENT_RUN_ON_UI_THREAD);
        EXPECT_EQ(std::strncmp(row.name, "ZEV_EVENT_", 10), 0) << row.name;
        // Compares addresses, not contents: the lookup must lead to this very row of the table.
        EXPECT_EQ(FindEventInfo(row.id), &row);
        pageSubscribed += row.pagesSubscribe ? 1 : 0;
    }
    // 172 rows with 152 subscribed leaves 20 that pages do not take; ZEV_EVENT_UI_READY is one of
    // them.
    EXPECT_EQ(count, 172u);
    EXPECT_EQ(pageSubscribed, 152u);
}

// A row named after its number must carry that number; a typo in either is
// otherwise invisible.
TEST(EventVocabulary, NumberedNamesMatchTheirIds)
{
    auto [rows, count] = Table();
    int numbered = 0;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned value = 0;
        char tail = 0;
        // A result of 1 means the name ends right after the hex digits, since %c would take one
        // more character. ZEV_EVENT_90019B gives 0x90019B; ZEV_EVENT_DEVICE_CONNECTED stops at DE,
        // then %c takes the V and the result is 2. The lower bound drops short words that happen
        // to be hex digits.
        if (std::sscanf(rows[i].name, "ZEV_EVENT_%6X%c", &value, &tail) == 1 && value >= 0x900000)
        {
            EXPECT_EQ(value, rows[i].id) << rows[i].name;
            ++numbered;
        }
    }
    // Keeps the test from passing with nothing compared, should the pattern stop matching.
    EXPECT_GT(numbered, 30);
}

TEST(EventVocabulary, PopupRequestIdsStayOffTheHub)
{
    EXPECT_EQ(FindEventInfo(ZEV_POPUP_VINDOP), nullptr);
    EXPECT_EQ(FindEventInfo(ZEV_POPUP_WRITE_PROTECTED), nullptr);
    EXPECT_STREQ(GetEventName(ZEV_POPUP_VINDOP), "ZEV_POPUP_VINDOP");
    EXPECT_STREQ(GetEventName(ZEV_POPUP_WRITE_PROTECTED), "ZEV_POPUP_WRITE_PROTECTED");
    EXPECT_STREQ(GetEventName(ZEV_EVENT_DEVICE_CONNECTED), "ZEV_EVENT_DEVICE_CONNECTED");
    // An id inside the event range but without a name gives null, not a placeholder text.
    EXPECT_EQ(GetEventName(0x900002), nullptr);
    EXPECT_EQ(FindEventInfo(0), nullptr);
}

// The page-control base copies exactly these payloads into each controller's
// queue; a word marked copied by mistake would be freed by every handler.
TEST(EventVocabulary, CopiedPayloadsAreExactlyTheListedOnes)
{
    // Each pair is an event and the number of its word, 1 or 2; an event with both words copied
    // stands here twice.
    const std::set<std::pair<ZEVEventType, int>> expected = {
        {ZEV_EVENT_WRITE_PROTECTED_DRIVE, 1},
        {ZEV_EVENT_COPY_PROGRESS, 1},
        {ZEV_EVENT_COPY_MESSAGE, 1},
        {ZEV_EVENT_STATUS_MESSAGE, 2},
        {ZEV_EVENT_STATUS_MESSAGE_UI, 2},
        {ZEV_EVENT_SERVER_MAINTENANCE, 1},
        {ZEV_EVENT_SERVER_MAINTENANCE, 2},
        {ZEV_EVENT_DOWNLOAD_PROGRESS, 2},
        {ZEV_EVENT_INSTALL_PROGRESS, 2},
        {ZEV_EVENT_DELETE_PROGRESS, 2},
        {ZEV_EVENT_ROOTSW_PROGRESS, 2},
        {ZEV_EVENT_INSTALL_ERROR, 1},
        {ZEV_EVENT_ROOTSW_ERROR, 1},
        {ZEV_EVENT_BACKUP_FAILED, 1},
        {ZEV_EVENT_RESTORE_FAILED, 1},
        {ZEV_EVENT_CONTACTS_FINISHED, 1},
        {ZEV_EVENT_90019B, 1},
        {ZEV_EVENT_IMPORT_PROGRESS, 1},
        {ZEV_EVENT_VINDOP_REQUEST, 1},
        {ZEV_EVENT_VINDOP_REQUEST, 2},
        {ZEV_EVENT_OPEN_URL_INTERNAL, 2},
    };
    std::set<std::pair<ZEVEventType, int>> copied;
    auto [rows, count] = Table();
    for (size_t i = 0; i < count; ++i)
    {
        if (IsCopiedWord(rows[i].firstKind))
            copied.insert({rows[i].id, 1});
        if (IsCopiedWord(rows[i].secondKind))
            copied.insert({rows[i].id, 2});
        // Every copied payload reaches the controllers through their queue.
        if (IsCopiedWord(rows[i].firstKind) || IsCopiedWord(rows[i].secondKind))
        {
            EXPECT_TRUE(rows[i].pagesSubscribe) << rows[i].name;
        }
    }
    EXPECT_EQ(copied, expected);
    // The set only tells copied from not copied, so these three lines pin the exact kind.
    EXPECT_EQ(FindEventInfo(ZEV_EVENT_STATUS_MESSAGE_UI)->secondKind, ZEV_WORD_COPIED_WIDE_TEXT);
    EXPECT_EQ(FindEventInfo(ZEV_EVENT_ERROR)->firstKind, ZEV_WORD_HANDED_OVER);
    EXPECT_EQ(FindEventInfo(ZEV_EVENT_DIR_MOVE_TARGET_OK)->secondKind, ZEV_WORD_SHARED);
}

TEST(EventVocabulary, FirersAreRecorded)
{
    EXPECT_TRUE(IsFiredByBackEndOnly(*FindEventInfo(ZEV_EVENT_DEVICE_CONNECTED)));
    EXPECT_FALSE(IsFiredByBackEndOnly(*FindEventInfo(ZEV_EVENT_STATUS_MESSAGE)));
    EXPECT_FALSE(IsFiredByBackEndOnly(*FindEventInfo(ZEV_EVENT_UI_READY)));
    EXPECT_FALSE(FindEventInfo(ZEV_EVENT_UI_READY)->pagesSubscribe);
}

} // namespace
