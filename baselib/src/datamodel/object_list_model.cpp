/*
 * Puts a cursor on top of a wrapped list and publishes the list, its size, the index and the
 * current item as child models, reachable by path through GetModel and, in part, by token through
 * GetProperty. CorrectCursor keeps mIndex at -1 or inside the list, while RefreshCurrent copies
 * the item at the wrapped list's own cursor into mCurrent. SetCurrent therefore has to move both
 * cursors before it refreshes. NotifyItemsChanged stores a changed range for the time of the
 * list's notification, and OnListChanged uses that range to decide whether the current item needs
 * a refresh.
 */
#include "baselib/datamodel/object_list_model.h"

#include "baselib/object_system/report.h"

void OBJECT_VALUE_MODEL::SetValid(bool)
{
    ASSERT_MSG(false, "not implemented");
}

void OBJECT_VALUE_MODEL::SetValue(const VALUE&)
{
    ASSERT_MSG(false, "Read only");
}

struct OBJECT_LIST_MODEL::TABLE_ACCESS
{
    static MODEL* Current(OBJECT_LIST_MODEL& o, bool&) { return &o.mCurrent; }
    static MODEL* Index(OBJECT_LIST_MODEL& o, bool&) { return &o.mIndex; }
    static MODEL* List(OBJECT_LIST_MODEL& o, bool&) { return &o.mListModel; }
    static MODEL* Size(OBJECT_LIST_MODEL& o, bool&) { return &o.mSize; }
    static int32_t CallSetCurrent(OBJECT_LIST_MODEL* o, int32_t n)
    {
        o->SetCurrent(n);
        return 0;
    }
    static MODEL* SetCurrent(OBJECT_LIST_MODEL& o, bool& store)
    {
        // This entry alone creates a model on request instead of returning a member of the object,
        // and it alone sets store.
        store = true;
        return MakeCallModel(&o, &CallSetCurrent);
    }
    static const MULTI_MODEL_TABLE<OBJECT_LIST_MODEL>* Table()
    {
        static const MULTI_MODEL_TABLE<OBJECT_LIST_MODEL>::SOURCE source[] = {
            {"current", &Current},       {"index", &Index}, {"list", &List},
            {"setcurrent", &SetCurrent}, {"size", &Size},
        };
        // Built on the first call and then shared by all instances; the accessors receive the
        // object as an argument.
        static const MULTI_MODEL_TABLE<OBJECT_LIST_MODEL>* table =
            MULTI_MODEL_TABLE<OBJECT_LIST_MODEL>::Build(source, int32_t(std::size(source)));
        return table;
    }
};

OBJECT_LIST_MODEL::OBJECT_LIST_MODEL(ILIST_MODEL* list)
    : OBJECT(KIND_LIBRARY), mList(list), mFace(this, TABLE_ACCESS::Table()), mListModel(this), mViewer(this)
{
    mIndex.SetValue(-1);
    if (mList != nullptr)
        mViewer.Attach(mList);
}

OBJECT_LIST_MODEL::~OBJECT_LIST_MODEL()
{
    mViewer.Detach(nullptr);
    // Runs in the destructor body, while the member models that the table hands out still exist.
    mFace.RemoveAllModels();
}

bool OBJECT_LIST_MODEL::GetProperty(TOKEN key, VALUE* out)
{
    if (out == nullptr || mList == nullptr)
        return false;
    if (IsNumberTokenId(key))
    {
        mList->GetItemValue(*out, TokenNumber(key));
        return true;
    }
    switch (key)
    {
    case TOKENS::__len:
        out->setInt(mList->GetCount());
        return true;
    case TOKENS::size:
        // The cast to MODEL* comes before the integer conversion because a base pointer may differ
        // from the address of the member itself.
        out->setRaw(uintptr_t(static_cast<MODEL*>(&mSize)), VALUE::T_MODEL);
        return true;
    case TOKENS::current:
        out->setRaw(uintptr_t(static_cast<MODEL*>(&mCurrent)), VALUE::T_MODEL);
        return true;
    case TOKENS::index:
        out->setRaw(uintptr_t(static_cast<MODEL*>(&mIndex)), VALUE::T_MODEL);
        return true;
    default:
        return false;
    }
}

// Published names win; after them "@n" picks a list item and passes on the rest of the path. With
// 5 items, "@-1.name" turns -1 into 4 and asks item 4 for "name".
MODEL* OBJECT_LIST_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    if (MODEL* model = mFace.GetModel(type, path))
        return model;
    if (mList == nullptr || path.empty() || path[0] != '@')
        return nullptr;
    NAME_VIEW head, rest;
    path.SplitAt('.', head, rest);
    int32_t n = 0;
    if (!head.Substr(1).ToInt(n))
        return nullptr;
    if (n < 0)
        n += mList->GetCount();
    VALUE item;
    mList->GetItemValue(item, n);
    if (item.nType() != VALUE::T_MODEL || item.getModel() == nullptr)
    {
        OBJSYS_REPORT("item.isModelRef()");
        return nullptr;
    }
    return item.getModel()->GetModel(type, rest);
}

// An index of -1 stays as "no item", and an empty list forces it. With 3 items, 7 becomes 2 and -5
// becomes 0. A caller that passes false has to send the index notification and refresh the current
// item itself.
bool OBJECT_LIST_MODEL::CorrectCursor(bool notify)
{
    const int32_t count = mList != nullptr ? mList->GetCount() : 0;
    int32_t i = mIndex.GetValue();
    if (i == -1 || count == 0)
        i = -1;
    else if (i < 0)
        i = 0;
    else if (i >= count)
        i = count - 1;
    const bool changed = mIndex.StoreValue(i);
    if (changed && notify)
    {
        mIndex.NotifyChange();
        RefreshCurrent();
    }
    return changed;
}

void OBJECT_LIST_MODEL::RefreshCurrent()
{
    VALUE item;
    if (mList != nullptr)
    {
        const int32_t i = mList->GetCurrentIndex();
        if (i >= 0 && i < mList->GetCount())
            mList->GetItemValue(item, i);
    }
    // Without a valid cursor the value is still the default one, which clears the previous item.
    mCurrent.SetValue(item);
}

void OBJECT_LIST_MODEL::SetCurrent(int32_t index)
{
    // The wrapped list's cursor follows, so "current" shows the item that
    // "index" names.
    mIndex.SetValue(index);
    CorrectCursor(true);
    if (mList != nullptr)
        mList->SetCurrentIndex(mIndex.GetValue());
    // Needed even if CorrectCursor has refreshed already, since that happened before the wrapped
    // list's cursor moved.
    RefreshCurrent();
}

void OBJECT_LIST_MODEL::OnListChanged()
{
    CorrectCursor(true);
    mSize.SetValue(mList != nullptr ? mList->GetCount() : 0);
    int32_t first = 0, last = -1;
    GetChangedRange(first, last);
    const int32_t cursor = mIndex.GetValue();
    if (first <= cursor && cursor <= last)
        RefreshCurrent();
}

void OBJECT_LIST_MODEL::NotifyItemsChanged(int32_t first, int32_t last)
{
    mRangeFirst = first;
    mRangeLast = last;
    // Corrected silently first, so listeners to the list's change find an index that is in range;
    // the index's own notification follows after it.
    const bool corrected = CorrectCursor(false);
    if (mList != nullptr)
        mList->NotifyChange();
    if (corrected)
    {
        mIndex.NotifyChange();
        RefreshCurrent();
    }
    // Back to the resting range, so a later list change does not reuse this one.
    mRangeFirst = 0;
    mRangeLast = -1;
}

void OBJECT_LIST_MODEL::GetChangedRange(int32_t& first, int32_t& last)
{
    const int32_t count = mList != nullptr ? mList->GetCount() : 0;
    first = ResolveRangeEnd(mRangeFirst, count);
    last = ResolveRangeEnd(mRangeLast, count);
}
