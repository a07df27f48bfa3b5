/*
 * Joins two owned handlers into one that calls the first, then the second, and returns the
 * second's result. Pairs can nest, so removal searches the tree. When the sought handler is a
 * direct child, its sibling is handed back and the caller puts it in the pair's place.
 */
#include "baselib/datamodel/model_handlers.h"

PAIR_HANDLER::~PAIR_HANDLER()
{
    delete mFirst;
    delete mSecond;
}

int PAIR_HANDLER::Call()
{
    if (mFirst != nullptr)
        mFirst->Call();
    return mSecond != nullptr ? mSecond->Call() : 0;
}

bool PAIR_HANDLER::IsBoundTo(const void* object) const
{
    return (mFirst != nullptr && mFirst->IsBoundTo(object)) ||
           (mSecond != nullptr && mSecond->IsBoundTo(object));
}

FUNCTOR_BASE* PAIR_HANDLER::Remove(FUNCTOR_BASE* x)
{
    if (x == mFirst)
    {
        FUNCTOR_BASE* survivor = mSecond;
        // Cleared so that deleting this pair spares the survivor; x is still held and goes with
        // the pair.
        mSecond = nullptr;
        return survivor;
    }
    if (x == mSecond)
    {
        FUNCTOR_BASE* survivor = mFirst;
        mFirst = nullptr;
        return survivor;
    }
    // A non-null result means that the nested pair held x directly: the pair is deleted and its
    // survivor moves up. The null returned then tells the caller to keep this pair.
    if (FUNCTOR_BASE* survivor = RemoveHandler(mFirst, x))
    {
        delete mFirst;
        mFirst = survivor;
        return nullptr;
    }
    if (FUNCTOR_BASE* survivor = RemoveHandler(mSecond, x))
    {
        delete mSecond;
        mSecond = survivor;
    }
    return nullptr;
}

FUNCTOR_BASE* RemoveHandler(FUNCTOR_BASE* handler, FUNCTOR_BASE* x)
{
    auto* pair = dynamic_cast<PAIR_HANDLER*>(handler);
    return pair != nullptr ? pair->Remove(x) : nullptr;
}
