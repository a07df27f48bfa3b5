/*
 * Checks a list whose nodes link themselves in when they are constructed. The second template
 * argument only tells lists apart: each test declares its own TAG and so starts with an empty
 * list. Misuse, such as inserting a node twice or going past the end, must be reported and leave
 * the list walkable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/registration/static_registry.h"

namespace
{

// Never defined, because it serves only as a distinct type.
struct CONSTRUCTION_ORDER;
using CONSTRUCTED = STATIC_REGISTRY<int, CONSTRUCTION_ORDER>;

// Built during static initialisation, in this order.
CONSTRUCTED::NODE nodeA(1);
CONSTRUCTED::NODE nodeB(2);
CONSTRUCTED::NODE nodeC(3);

// Walks by AtEnd rather than by comparing with an end iterator, and copies the values for
// comparison.
template <class LIST> std::vector<int> Walk()
{
    std::vector<int> values;
    for (typename LIST::ITERATOR it = LIST::Begin(); !it.AtEnd(); ++it)
        values.push_back(*it);
    return values;
}

} // namespace

TEST(StaticRegistry, NodesAreWalkedInReverseOrderOfConstruction)
{
    // Each new node goes to the front, so the last one constructed comes first.
    EXPECT_EQ(Walk<CONSTRUCTED>(), (std::vector<int>{3, 2, 1}));
}

TEST(StaticRegistry, InsertsBeforeOneIteratorKeepTheirOrder)
{
    struct TAG;
    using LIST = STATIC_REGISTRY<int, TAG>;
    static LIST::NODE existing(9);
    // The false leaves the node unlinked until Insert. The nodes are static so that they outlive
    // the list's links to them.
    static LIST::NODE first(1, false);
    static LIST::NODE second(2, false);
    LIST::ITERATOR head = LIST::Begin();
    // Both inserts go directly before 9: the list becomes 1, 9 and then 1, 2, 9.
    LIST::Insert(head, first);
    LIST::Insert(head, second);
    EXPECT_EQ(Walk<LIST>(), (std::vector<int>{1, 2, 9}));
    // The iterator still designates the node it designated before the inserts.
    EXPECT_EQ(*head, 9);
}

TEST(StaticRegistry, SecondInsertOfALinkedNodeIsRefused)
{
    struct TAG;
    using LIST = STATIC_REGISTRY<int, TAG>;
    static LIST::NODE a(1);
    static LIST::NODE b(2);
    ASSERTION_CAPTURE capture;
    LIST::ITERATOR head = LIST::Begin();
    // The constructor has already linked a. Linking it again before b would make the two point at
    // each other.
    LIST::Insert(head, a);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("already inserted"), std::string::npos);
    // No cycle: the walk ends and the list is as before.
    EXPECT_EQ(Walk<LIST>(), (std::vector<int>{2, 1}));
}

TEST(StaticRegistry, InsertBeforeEndIsReportedAndAppends)
{
    struct TAG;
    using LIST = STATIC_REGISTRY<int, TAG>;
    static LIST::NODE a(1);
    static LIST::NODE late(5, false);
    ASSERTION_CAPTURE capture;
    // A default iterator designates no node, so the insert is reported and the node goes to the
    // end.
    LIST::ITERATOR nowhere;
    LIST::Insert(nowhere, late);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(Walk<LIST>(), (std::vector<int>{1, 5}));
}

TEST(StaticRegistry, DereferenceAndAdvanceAtTheEndAreReported)
{
    struct TAG;
    using LIST = STATIC_REGISTRY<int, TAG>;
    ASSERTION_CAPTURE capture;
    LIST::ITERATOR it = LIST::Begin();
    EXPECT_TRUE(it.AtEnd());
    // At the end there is no value to return, so an int list gives 0.
    EXPECT_EQ(*it, 0);
    ++it;
    EXPECT_TRUE(it.AtEnd());
    LIST::ITERATOR none;
    EXPECT_EQ(*none, 0);
    // One report each for the two dereferences and the advance.
    EXPECT_EQ(capture.Count(), 3u);
}
