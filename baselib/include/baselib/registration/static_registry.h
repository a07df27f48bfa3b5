// Intrusive lists that static initialisers fill before main runs.
//
// One list per instantiation (TAG tells apart lists of one value type). Nodes
// are statically allocated and inserted at the front when they are constructed,
// so a list holds its nodes in the reverse order of their construction. Define
// every node once (an `inline` variable in a header, or one source file): the
// language then constructs it once, and a node is never linked twice.
#pragma once

#include <cstdint>

#include "baselib/debugtools/assert.h"

template <class T, class TAG = void> class STATIC_REGISTRY
{
public:
    class NODE;

    // Designates a node by the link word that points at it: the head, or the
    // next word of the previous node.
    class ITERATOR
    {
    public:
        explicit ITERATOR(NODE** link = nullptr) : linkToCurrent_(link) {}

        bool AtEnd() const { return linkToCurrent_ == nullptr || IsEndLink(*linkToCurrent_); }

        // The current node's value; reported when at the end (the value of a
        // default-constructed T is returned then).
        const T& operator*() const
        {
            if (!ASSERT(linkToCurrent_ != 0) || !ASSERT(!IsEndLink(*linkToCurrent_)))
                return EmptyValue();
            return (*linkToCurrent_)->value_;
        }
        // Moves to the next node; reported and left in place at the end.
        ITERATOR& operator++()
        {
            if (!ASSERT(linkToCurrent_ != 0) || !ASSERT(!IsEndLink(*linkToCurrent_)))
                return *this;
            linkToCurrent_ = &(*linkToCurrent_)->next_;
            return *this;
        }

    private:
        friend class STATIC_REGISTRY;
        NODE** linkToCurrent_;
    };

    class NODE
    {
    public:
        // Links the node at the front of its list, unless linkNow is false (the
        // code that made it then inserts it itself).
        explicit NODE(const T& value, bool linkNow = true) : next_(nullptr), value_(value)
        {
            if (!linkNow)
                return;
            ITERATOR head = Begin();
            Insert(head, *this);
        }
        NODE(const NODE&) = delete;
        NODE& operator=(const NODE&) = delete;

        const T& Value() const { return value_; }
        bool IsLinked() const { return next_ != nullptr; }

    private:
        friend class STATIC_REGISTRY;
        NODE* next_; // null: in no list; EndMarker(): the last node of its list
        T value_;
    };

    static ITERATOR Begin() { return ITERATOR(&head_); }

    // Links node before the node that `before` designates; `before` then
    // designates that same node again, so a further insert goes behind this one.
    // Refused (reported) for a node that is already linked; an iterator without a
    // link is reported and moved to the end of the list first.
    static void Insert(ITERATOR& before, NODE& node)
    {
        if (!ASSERT_MSG(before.linkToCurrent_ != 0, "don't insert before end()"))
            before = EndIterator();
        if (!ASSERT_MSG(node.next_ == nullptr, "already inserted"))
            return;
        NODE* following = *before.linkToCurrent_;
        node.next_ = following == nullptr ? EndMarker() : following;
        *before.linkToCurrent_ = &node;
        before.linkToCurrent_ = &node.next_;
    }

private:
    static NODE* EndMarker() { return reinterpret_cast<NODE*>(~uintptr_t{0}); }
    static bool IsEndLink(NODE* link) { return link == nullptr || link == EndMarker(); }
    static const T& EmptyValue()
    {
        static const T empty{};
        return empty;
    }
    // The iterator on the link word that ends the list.
    static ITERATOR EndIterator()
    {
        NODE** link = &head_;
        while (!IsEndLink(*link))
            link = &(*link)->next_;
        return ITERATOR(link);
    }

    static inline NODE* head_ = nullptr;
};
