/*
 * Checks text tables that give each distinct text an index, their reference-counted form that
 * notifies listeners, and the last error text. That text is one store for the whole process,
 * shared by all threads and passed to an optional hook on each write. Readers get their own copy
 * from an allocator they supply.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/status/dynenum.h"
#include "baselib/status/zeverror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

class RECORDING_LISTENER : public DYNENUM_LISTENER
{
public:
    void OnChanged(DYNENUM& enumeration, int index) override { mIndexes.push_back(index); }
    std::vector<int> mIndexes;
};

TEST(StringEnum, GivesEachDistinctTextOneIndex)
{
    STRING_ENUM names;
    EXPECT_FALSE(names.Find(u"a"));
    EXPECT_EQ(-1, names.IndexOf(u"a"));
    EXPECT_EQ(0, names.Add(u"alpha"));
    EXPECT_EQ(1, names.Add(u"beta"));
    // A known text gets its existing index back and adds no entry.
    EXPECT_EQ(0, names.Add(u"alpha"));
    EXPECT_EQ(-1, names.IndexOf(u"Alpha")); // exact comparison
    EXPECT_TRUE(names.Find(u"beta"));
    EXPECT_EQ(1, names.GetCursor());
    // The valid indexes are 0 and 1. The positions on either side give an empty text instead of
    // failing.
    EXPECT_TRUE(names.GetAt(-1).IsEmpty());
    EXPECT_TRUE(names.GetAt(2).IsEmpty());
    names.Clear();
    EXPECT_EQ(0, names.GetCount());
    // Clear also resets the cursor, to -1 for no entry.
    EXPECT_EQ(-1, names.GetCursor());
}

TEST(DynEnum, CountsReferencesAndNotifiesOnlyRealChanges)
{
    RECORDING_LISTENER listener;
    DYNENUM items;
    items.AddListener(&listener);
    items.AddListener(&listener); // once only
    EXPECT_EQ(0, items.Add(u"x"));
    EXPECT_EQ(0, items.Add(u"x"));
    // The second Add of the same text raises its count instead of making an entry.
    EXPECT_EQ(2, items.GetRefCount(0));
    EXPECT_EQ(2, items.GetRefCount(u"x"));
    items.Release(0);
    items.Release(0);
    EXPECT_EQ(0, items.GetRefCount(0));
    items.Release(0);                                        // nothing left: no notification
    items.Release(7);                                        // outside the list: ignored
    EXPECT_EQ(u"x", std::u16string(items.GetAt(0).c_str())); // the text stays
    // Two adds and two releases give four notifications, all for index 0. Had the listener been
    // entered twice, there would be eight.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), listener.mIndexes);
    items.Clear();
    // Clear notifies with -1, as the change concerns the whole list and no single entry.
    EXPECT_EQ(-1, listener.mIndexes.back());
    EXPECT_EQ(0, items.GetRefCount(u"x"));
    EXPECT_TRUE(items.HasListener(&listener));
    items.RemoveListener(&listener);
    EXPECT_FALSE(items.HasListener(&listener));
    ASSERTION_CAPTURE capture;
    items.AddListener(nullptr);
    items.RemoveListener(nullptr);
    // Both null calls are reported, and neither changes the list of listeners.
    EXPECT_EQ(2u, capture.Count());
    EXPECT_FALSE(items.HasListener(nullptr));
}

TEST(DynEnum, DestructionNotifiesNobody)
{
    // Declared outside the block, so it outlives the list and its record can be read afterwards.
    RECORDING_LISTENER listener;
    {
        DYNENUM items;
        items.AddListener(&listener);
        items.Add(u"x");
    }
    // Only the Add is recorded. A -1 here would mean that the destructor notified as Clear does.
    EXPECT_EQ((std::vector<int>{0}), listener.mIndexes);
}

TEST(DynEnum, ListenerRemovedDuringANotificationIsNotToldAnyMore)
{
    // The first listener ends the second one (as an owner deleting it would).
    struct REMOVING_LISTENER : RECORDING_LISTENER
    {
        void OnChanged(DYNENUM& enumeration, int index) override
        {
            RECORDING_LISTENER::OnChanged(enumeration, index);
            // Runs while the enumeration is still going through its listeners. It must therefore
            // check that a listener is still registered before calling it, as the removed one may
            // already be destroyed.
            if (victim != nullptr)
                enumeration.RemoveListener(victim);
        }
        DYNENUM_LISTENER* victim = nullptr;
    };
    REMOVING_LISTENER first;
    RECORDING_LISTENER second;
    first.victim = &second;
    DYNENUM items;
    // Must be added before the second, so that it is told first and can still remove the other in
    // time.
    items.AddListener(&first);
    items.AddListener(&second);
    items.Add(u"x");
    EXPECT_EQ((std::vector<int>{0}), first.mIndexes);
    EXPECT_TRUE(second.mIndexes.empty());
    EXPECT_FALSE(items.HasListener(&second));
}

// The store is process-wide: each test leaves it empty and without a hook.
class LastErrorText : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetLastErrorNotify(nullptr);
        ClearLastErrorText();
    }
    // Returns the stored text and frees the copy, which came from malloc and so needs free. A null
    // result becomes "<null>", so that a failed read differs from an empty text.
    static std::string Take(bool clear)
    {
        char* copy = GetLastErrorText(&std::malloc, clear);
        std::string text = copy != nullptr ? copy : "<null>";
        std::free(copy);
        return text;
    }
    // Static because the hook is a plain function without a test object to reach.
    static inline int sHookCalls = 0;
    static int ClearingHook(const char* text)
    {
        ++sHookCalls;
        // A result of 1 asks the store to drop the text just set, 0 to keep it.
        return std::string(text) == "transient" ? 1 : 0;
    }
};

TEST_F(LastErrorText, StoresCutsAndClearsTheText)
{
    SetLastErrorText(ERROR_ENTRY{"disk full"});
    EXPECT_EQ("disk full", Take(false));
    // The clear flag takes effect after the copy is made: this read still gets the text and the
    // next one finds it empty.
    EXPECT_EQ("disk full", Take(true));
    EXPECT_EQ("", Take(false));
    const std::string longText(2000, 'e');
    SetLastErrorText(ERROR_ENTRY{longText.c_str()});
    // At most 1024 characters are kept, so 976 of the 2000 are cut off.
    EXPECT_EQ(std::string(1024, 'e'), Take(false));
    ClearLastErrorText();
    EXPECT_EQ("", Take(false));
}

TEST_F(LastErrorText, NullTextAndMissingAllocatorAreReported)
{
    SetLastErrorText(ERROR_ENTRY{"kept"});
    ASSERTION_CAPTURE capture;
    // Reported, and the earlier text stays in place.
    SetLastErrorText(ERROR_ENTRY{nullptr});
    // The text stays although clearing was asked for, since no copy could be handed out.
    EXPECT_EQ(nullptr, GetLastErrorText(nullptr, true));
    EXPECT_EQ(2u, capture.Count());
    EXPECT_EQ("kept", Take(false));
    EXPECT_EQ(nullptr, GetLastErrorText([](size_t) -> void* { return nullptr; }, true));
    EXPECT_EQ("kept", Take(false)); // a failed copy clears nothing
}

TEST_F(LastErrorText, HookSeesEveryTextAndMayClearIt)
{
    sHookCalls = 0;
    // The setter returns the hook it replaces, here null because none was set.
    EXPECT_EQ(nullptr, SetLastErrorNotify(&ClearingHook));
    SetLastErrorText(ERROR_ENTRY{"lasting"});
    EXPECT_EQ("lasting", Take(false));
    SetLastErrorText(ERROR_ENTRY{"transient"});
    EXPECT_EQ("", Take(false));
    // One call for each text set. The reads in between do not call the hook.
    EXPECT_EQ(2, sHookCalls);
    EXPECT_EQ(&ClearingHook, SetLastErrorNotify(nullptr));
}

TEST_F(LastErrorText, ConcurrentWritersLeaveOneWholeText)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [t]
            {
                // Each writer has its own letter, a to d, and all texts have the same length, so a
                // mixture of two writes would show as different letters.
                const std::string text(100, static_cast<char>('a' + t));
                for (int i = 0; i < 500; ++i)
                {
                    SetLastErrorText(ERROR_ENTRY{text.c_str()});
                    // Reads while others write, so copying is tested against concurrent changes as
                    // well.
                    std::free(GetLastErrorText(&std::malloc, false));
                }
            });
    for (auto& writer : writers)
        writer.join();
    const std::string last = Take(false);
    ASSERT_EQ(100u, last.size());
    // Any writer may have been last, so the text is compared with its own first letter.
    EXPECT_EQ(std::string(100, last[0]), last);
}

} // namespace
