/*
 * Implements a list of models with a cursor and offers its state as child models reached by dotted
 * paths. MODELLIST_BASE holds the index and the children derived from it and from the item count,
 * and updates them when either changes; MODELLIST_MODEL owns the items and resolves the paths.
 * Below "current", CURRENT_ITEM_MODEL hands out references that store a path and look up the
 * cursor's item anew on use, so a holder can keep one while the cursor moves. Removing items tells
 * nobody by itself; NotifyItemsChanged corrects the cursor and spreads the change.
 */
#include "baselib/datamodel/model_list.h"

#include "baselib/datamodel/model_handlers.h"
#include "baselib/object_system/report.h"
#include "baselib/object_system/value.h"

// ---------------------------------------------------------------- interfaces

const TYPE_NAME& ILIST_MODEL::ListTypeName()
{
    static const TYPE_NAME name("ILIST_MODEL");
    return name;
}

const TYPE_NAME& ILIST_MODEL::GetTypeName() const
{
    return ListTypeName();
}

bool ILIST_MODEL::IsOfType(const TYPE_NAME& typeName) const
{
    return typeName == ListTypeName();
}

const TYPE_NAME& IMODELLIST_MODEL::ModelListTypeName()
{
    static const TYPE_NAME name("IMODELLIST_MODEL");
    return name;
}

const TYPE_NAME& IMODELLIST_MODEL::GetTypeName() const
{
    return ModelListTypeName();
}

bool IMODELLIST_MODEL::IsOfType(const TYPE_NAME& typeName) const
{
    return typeName == ModelListTypeName() || ILIST_MODEL::IsOfType(typeName);
}

void IMODELLIST_MODEL::GetItemValue(VALUE& out, int32_t index)
{
    MODEL* model = GetItemModel(index);
    if (model != nullptr)
        out.setRaw(uintptr_t(model), VALUE::T_MODEL);
    else
        out.clear();
}

// ---------------------------------------------------------------- references

CSTRING ReferenceChildPath(const CSTRING& path, NAME_VIEW name)
{
    CSTRING child(path);
    // The dot goes only between two parts: an empty path and "name" give "name", while "owner" and
    // "name" give "owner.name".
    if (!child.IsEmpty())
        child += ".";
    child += name.ToString();
    return child;
}

CALL_MODEL* REFERENCE_CALL_MODEL::Target()
{
    // Looked up on every use, since the current item may have changed. The result is null when
    // there is no current item or no call model at the path.
    return dynamic_cast<CALL_MODEL*>(mResolver->Resolve(CALL_MODEL_TYPE, mPath));
}

void REFERENCE_CALL_MODEL::NotifyChange()
{
    // The link moves to the present target only while someone watches this reference; a call
    // without viewers looks its target up anyway.
    if (HasViewers())
        mLink.Follow(Target());
    CALL_MODEL::NotifyChange();
}

MODEL* REFERENCE_CALL_MODEL::GetModel(ModelType type, NAME_VIEW name)
{
    // "valid" is the reference's own child. Other names go back to the resolver as a longer path,
    // so a child of a reference is a reference too and follows the cursor as well.
    if (name == NAME_VIEW("valid"))
        return CALL_MODEL::GetModel(type, name);
    return mResolver->GetModel(type, NAME_VIEW(ReferenceChildPath(mPath, name)));
}

int32_t REFERENCE_CALL_MODEL::Call(CALL_ARGS& arguments)
{
    CALL_MODEL* target = Target();
    // Without a target the call does nothing and returns 0, and the argument queries below
    // likewise fall back to 0 or null.
    return target != nullptr ? target->Call(arguments) : 0;
}

int32_t REFERENCE_CALL_MODEL::GetMaxArgs()
{
    CALL_MODEL* target = Target();
    return target != nullptr ? target->GetMaxArgs() : 0;
}

int32_t REFERENCE_CALL_MODEL::GetMinArgs()
{
    CALL_MODEL* target = Target();
    return target != nullptr ? target->GetMinArgs() : 0;
}

int32_t REFERENCE_CALL_MODEL::GetArgType(int32_t index)
{
    CALL_MODEL* target = Target();
    return target != nullptr ? target->GetArgType(index) : 0;
}

const void* REFERENCE_CALL_MODEL::GetDefaultArg(int32_t index)
{
    CALL_MODEL* target = Target();
    return target != nullptr ? target->GetDefaultArg(index) : nullptr;
}

// ---------------------------------------------------------------- CURRENT_ITEM_MODEL

namespace
{
MODEL* MakeReference(CURRENT_ITEM_MODEL* resolver, ModelType type, const CSTRING& path)
{
    // The caller owns the result. Types not listed, GENERIC_MODEL_TYPE among them, have no
    // reference class and give null.
    switch (type)
    {
    case CALL_MODEL_TYPE:
        return new REFERENCE_CALL_MODEL(resolver, path);
    case BOOL_MODEL_TYPE:
        return new REFERENCE_BOOL_MODEL(resolver, path);
    case INT_MODEL_TYPE:
        return new REFERENCE_INT_MODEL(resolver, path);
    case QWORD_MODEL_TYPE:
        return new REFERENCE_QWORD_MODEL(resolver, path);
    case DOUBLE_MODEL_TYPE:
        return new REFERENCE_DOUBLE_MODEL(resolver, path);
    case STR_MODEL_TYPE:
        return new REFERENCE_STR_MODEL(resolver, path);
    case WSTR_MODEL_TYPE:
        return new REFERENCE_WSTR_MODEL(resolver, path);
    case DATE_MODEL_TYPE:
        return new REFERENCE_DATE_MODEL(resolver, path);
    case TIME_MODEL_TYPE:
        return new REFERENCE_TIME_MODEL(resolver, path);
    case TIMESPAN_MODEL_TYPE:
        return new REFERENCE_TIMESPAN_MODEL(resolver, path);
    case GCOOR_MODEL_TYPE:
        return new REFERENCE_GCOOR_MODEL(resolver, path);
    default:
        return nullptr;
    }
}
} // namespace

CURRENT_ITEM_MODEL::~CURRENT_ITEM_MODEL()
{
    std::vector<REFERENCE> references;
    // The list is emptied before the deletions, so a notification set off by one of them finds no
    // dead references.
    references.swap(mReferences);
    for (REFERENCE& r : references)
        delete r.model;
}

void CURRENT_ITEM_MODEL::NotifyChange()
{
    // A notification may make or re-type references: walk a snapshot and
    // skip those gone meanwhile.
    std::vector<MODEL*> snapshot;
    for (const REFERENCE& r : mReferences)
        snapshot.push_back(r.model);
    for (MODEL* model : snapshot)
    {
        bool alive = false;
        for (const REFERENCE& r : mReferences)
            alive = alive || r.model == model;
        if (alive)
            model->NotifyChange();
    }
}

void CURRENT_ITEM_MODEL::SetValid(bool valid)
{
    OBJSYS_REPORT("false");
    for (const REFERENCE& r : mReferences)
        r.model->SetValid(valid);
}

MODEL* CURRENT_ITEM_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    // mReferences is sorted by path with one entry per path; on a miss, the position found is also
    // where the new entry belongs.
    auto at =
        std::lower_bound(mReferences.begin(), mReferences.end(), path,
                         [](const REFERENCE& r, NAME_VIEW p) { return NAME_VIEW(r.path).Compare(p) < 0; });
    if (at != mReferences.end() && NAME_VIEW(at->path) == path)
    {
        // A generic request takes whatever type is there. Any other mismatch replaces the
        // reference: asking for "name" as a string and then as an int deletes the string
        // reference, so pointers to it must not be used after that.
        if (type == GENERIC_MODEL_TYPE || type == at->model->GetType())
            return at->model;
        MODEL* old = at->model;
        at = mReferences.erase(at);
        delete old;
    }
    MODEL* model = MakeReference(this, type, path.ToString());
    if (model == nullptr)
        return nullptr;
    mReferences.insert(at, REFERENCE{path.ToString(), model});
    return model;
}

MODEL* CURRENT_ITEM_MODEL::Resolve(ModelType type, const CSTRING& path)
{
    // With no current item the index is -1, for which MODELLIST_MODEL::GetItemModel returns null.
    MODEL* model = mList->GetItemModel(mList->GetCurrentIndex());
    if (model == nullptr)
        return nullptr;
    // An empty path stands for the item itself.
    if (!path.IsEmpty())
        model = model->GetModel(type, NAME_VIEW(path));
    if (model == nullptr)
        return nullptr;
    // A generic model only stands in for another, so it is unwrapped before the types are
    // compared.
    if (model->GetType() == GENERIC_MODEL_TYPE)
    {
        UNTYPED_MODEL* generic = dynamic_cast<UNTYPED_MODEL*>(model);
        model = generic != nullptr ? generic->GetRealModel(type) : nullptr;
        if (model == nullptr)
            return nullptr;
    }
    // The match is strict here, with no exception for generic types, because each reference works
    // with one type of target.
    return model->GetType() == type ? model : nullptr;
}

// ---------------------------------------------------------------- MODELLIST_BASE

struct MODELLIST_BASE::TABLE_ACCESS
{
    // A function sets store when its new model is to be kept in, and deleted with, the child map.
    // Current and Index return members of the core, so they leave it alone.
    static MODEL* Current(MODELLIST_BASE& core, bool& store) { return &core.mCurrent; }
    static MODEL* Index(MODELLIST_BASE& core, bool& store) { return &core.mIndex; }
    static MODEL* IsEmpty(MODELLIST_BASE& core, bool& store)
    {
        // GetChild looks in the child map first, so a stored model should not get here again. If
        // it does, it is reported and returned without a second store.
        if (core.mIsEmptyModel != nullptr)
        {
            OBJSYS_REPORT("Obj->mIsEmptyModel == 0");
            return core.mIsEmptyModel;
        }
        store = true;
        // The value is worked out from the list when read; ListChanged only has to tell its
        // viewers that it may differ.
        core.mIsEmptyModel = new BOUND_BOOL_MODEL<MODELLIST_BASE>(&core, [](MODELLIST_BASE& c)
                                                                  { return c.mList->GetCount() == 0; });
        return core.mIsEmptyModel;
    }
    static MODEL* LastIndex(MODELLIST_BASE& core, bool& store)
    {
        if (core.mLastIndexModel != nullptr)
        {
            OBJSYS_REPORT("Obj->mLastIndexModel == 0");
            return core.mLastIndexModel;
        }
        store = true;
        // Meaningful only while the list has items.
        core.mLastIndexModel = new BOUND_INT_MODEL_WITH_VALID<MODELLIST_BASE>(
            &core, [](MODELLIST_BASE& c) { return c.mList->GetCount() - 1; },
            [](MODELLIST_BASE& c) { return c.mList->GetCount() != 0; });
        return core.mLastIndexModel;
    }
    static MODEL* Next(MODELLIST_BASE& core, bool& store)
    {
        if (core.mForwardFunc != nullptr)
        {
            OBJSYS_REPORT("Obj->mForwardFunc == 0");
            return core.mForwardFunc;
        }
        store = true;
        core.mForwardFunc = new BOUND_CALL_MODEL(MakeCallBinder(&core, &MODELLIST_BASE::Forward, 1));
        // The call model is made valid, so its state is matched to the cursor at once and not only
        // at the next change.
        core.UpdateCallValidity();
        return core.mForwardFunc;
    }
    static MODEL* Prev(MODELLIST_BASE& core, bool& store)
    {
        if (core.mBackwardFunc != nullptr)
        {
            OBJSYS_REPORT("Obj->mBackwardFunc == 0");
            return core.mBackwardFunc;
        }
        store = true;
        core.mBackwardFunc = new BOUND_CALL_MODEL(MakeCallBinder(&core, &MODELLIST_BASE::Backward, 1));
        core.UpdateCallValidity();
        return core.mBackwardFunc;
    }
    static MODEL* SetCurrent(MODELLIST_BASE& core, bool& store)
    {
        store = true;
        // The core keeps no pointer to this call because, unlike next and prev, its validity does
        // not depend on the cursor.
        return MakeCallModel(&core, &MODELLIST_BASE::SetCurrent);
    }
    static MODEL* Size(MODELLIST_BASE& core, bool& store)
    {
        if (core.mSizeModel != nullptr)
        {
            OBJSYS_REPORT("Obj->mSizeModel == 0");
            return core.mSizeModel;
        }
        store = true;
        core.mSizeModel =
            new BOUND_INT_MODEL<MODELLIST_BASE>(&core, [](MODELLIST_BASE& c) { return c.mList->GetCount(); });
        return core.mSizeModel;
    }
    static MODEL* Valid(MODELLIST_BASE& core, bool& store)
    {
        // Made only on request; until then a null mValid counts as valid. The destructor deletes
        // it directly, which is why store stays unset.
        if (core.mValid == nullptr)
            core.mValid = new SIMPLE_BOOL_MODEL(true);
        return core.mValid;
    }

    static const MULTI_MODEL_TABLE<MODELLIST_BASE>* Table()
    {
        static const MULTI_MODEL_TABLE<MODELLIST_BASE>::SOURCE source[] = {
            {"current", &Current},       {"index", &Index}, {"isempty", &IsEmpty},
            {"lastindex", &LastIndex},   {"next", &Next},   {"prev", &Prev},
            {"setcurrent", &SetCurrent}, {"size", &Size},   {"valid", &Valid},
        };
        // Built once, on first use, and shared by all lists.
        static const MULTI_MODEL_TABLE<MODELLIST_BASE>* table =
            MULTI_MODEL_TABLE<MODELLIST_BASE>::Build(source, int32_t(std::size(source)));
        return table;
    }
};

MODELLIST_BASE::MODELLIST_BASE(IMODELLIST_MODEL* list) : mList(list), mCurrent(list)
{
    // Changes made through the index model arrive at OnIndexChanged, which keeps the value in
    // range.
    mIndex.SetChangeHandler(new MEMBER_HANDLER<MODELLIST_BASE>(this, &MODELLIST_BASE::OnIndexChanged));
}

MODELLIST_BASE::~MODELLIST_BASE()
{
    // The handler goes first, so that nothing done below can call back into a core that is being
    // destroyed.
    mIndex.SetChangeHandler(nullptr);
    // The stored children (bound models, call models) go with the map.
    mChildren.RemoveAllModels();
    delete mValid;
    delete mChangeHandler;
}

MODEL* MODELLIST_BASE::GetChild(NAME_VIEW name)
{
    // A stored child wins over the table entry of the same name, and a built-in child is made only
    // once.
    if (MODEL* stored = mChildren.FindModel(name))
        return stored;
    return TABLE_ACCESS::Table()->Create(*this, name, mChildren);
}

MODEL_ENUMERATOR* MODELLIST_BASE::CreateEnumerator(MODEL& owner)
{
    return TABLE_ACCESS::Table()->CreateEnumerator(owner, mChildren);
}

void MODELLIST_BASE::UpdateCallValidity()
{
    const int32_t count = mList->GetCount();
    const int32_t i = mIndex.GetValue();
    // Next needs a current item and one after it, prev one before it. With 3 items, index 0 allows
    // only next, 1 allows both, 2 only prev, and -1 neither.
    if (mForwardFunc != nullptr)
        mForwardFunc->SetValid(i >= 0 && i + 1 < count);
    if (mBackwardFunc != nullptr)
        mBackwardFunc->SetValid(i > 0);
}

bool MODELLIST_BASE::CorrectCursor(bool notify)
{
    const int32_t count = mList->GetCount();
    int32_t i = mIndex.GetValue();
    // -1 means no current item and is kept even when there are items. Other values go to the
    // nearest end: with 3 items, 7 becomes 2 and -4 becomes 0. An empty list gives -1.
    if (i == -1 || count == 0)
        i = -1;
    else if (i < 0)
        i = 0;
    else if (i >= count)
        i = count - 1;
    // The index is stored and the calls are updated before anyone is told, so a viewer of the
    // index finds next and prev already in step.
    const bool changed = mIndex.StoreValue(i);
    UpdateCallValidity();
    if (changed && notify)
        mIndex.NotifyChange();
    return changed;
}

void MODELLIST_BASE::OnIndexChanged()
{
    // If this notifies the index and so enters the handler again, the value is already in range
    // and the recursion ends.
    CorrectCursor(true);
    mCurrent.NotifyChange();
}

void MODELLIST_BASE::ListChanged()
{
    // The references to the current item are told here and once more at the end, since the
    // handler, the list's viewers or the cursor correction may have moved the cursor in between.
    mCurrent.NotifyChange();
    if (mChangeHandler != nullptr)
        mChangeHandler->Call();
    mList->NotifyViewers();
    CorrectCursor(true);
    const int32_t count = mList->GetCount();
    if (count != mLastCount)
    {
        // True only when the count crosses zero: going from 3 to 2 tells size and lastindex, going
        // from 1 to 0 tells isempty too.
        const bool emptiness = (count == 0) != (mLastCount == 0);
        mLastCount = count;
        if (mSizeModel != nullptr)
            mSizeModel->NotifyChange();
        if (mLastIndexModel != nullptr)
            mLastIndexModel->NotifyChange();
        if (mIsEmptyModel != nullptr && emptiness)
            mIsEmptyModel->NotifyChange();
    }
    mCurrent.NotifyChange();
}

void MODELLIST_BASE::NotifyItemsChanged(int32_t first, int32_t last)
{
    // The range holds only while this notification runs, so viewers must call GetChangedRange from
    // within it.
    mRangeFirst = first;
    mRangeLast = last;
    // The cursor is corrected silently before the list's viewers run, so they do not meet an index
    // past the end. A later CorrectCursor finds nothing left to change, so the index has to be
    // announced here.
    const bool corrected = CorrectCursor(false);
    mList->NotifyChange();
    if (corrected)
        mIndex.NotifyChange();
    mRangeFirst = 0;
    mRangeLast = -1;
}

void MODELLIST_BASE::GetChangedRange(int32_t& first, int32_t& last)
{
    const int32_t count = mList->GetCount();
    // The ends are resolved against the count at the time of the call, not the one when the range
    // was set.
    first = ResolveRangeEnd(mRangeFirst, count);
    last = ResolveRangeEnd(mRangeLast, count);
}

bool MODELLIST_BASE::IsValid() const
{
    return mValid == nullptr || mValid->GetValue();
}

void MODELLIST_BASE::SetValid(bool valid)
{
    if (mValid == nullptr)
    {
        // A missing model already means valid, so none is made for true.
        if (valid)
            return;
        mValid = new SIMPLE_BOOL_MODEL(false);
        return;
    }
    mValid->SetValue(valid);
}

void MODELLIST_BASE::SetChangeHandler(FUNCTOR_BASE* handler)
{
    // The core owns its handler. Without this test, setting the same one again would delete it and
    // keep a dangling pointer.
    if (handler == mChangeHandler)
        return;
    delete mChangeHandler;
    mChangeHandler = handler;
}

int32_t MODELLIST_BASE::Forward(int32_t n)
{
    // The sum is not checked here; correcting the cursor deals with the end. On the last of 3
    // items a step of 1 gives 3, which goes back to 2, and from -1 it selects the first item.
    mList->SetCurrentIndex(mList->GetCurrentIndex() + n);
    return 0;
}

int32_t MODELLIST_BASE::Backward(int32_t n)
{
    // -1 would clear the cursor rather than stop at the first item.
    const int32_t current = mList->GetCurrentIndex();
    const int32_t target = current - n;
    // From item 1, a step of 2 gives -1, which is replaced by 0.
    mList->SetCurrentIndex(current >= 0 && target < 0 ? 0 : target);
    return 0;
}

int32_t MODELLIST_BASE::SetCurrent(int32_t n)
{
    mList->SetCurrentIndex(n);
    return 0;
}

// ---------------------------------------------------------------- MODELLIST_MODEL

MODELLIST_MODEL::MODELLIST_MODEL() : mCore(this)
{
    SetCurrentIndex(-1);
}

MODELLIST_MODEL::~MODELLIST_MODEL()
{
    RemoveAllItems();
}

int32_t MODELLIST_MODEL::GetCurrentIndex()
{
    INT_TYPED_MODEL& index = mCore.GetIndexModel();
    return index.IsValid() ? index.GetValue() : -1;
}

MODEL* MODELLIST_MODEL::GetItemModel(int32_t index)
{
    // Out of range is an ordinary case here, as Resolve passes -1 when no item is current, so it
    // gives null without the report that GetItem makes.
    if (index < 0 || index >= GetCount())
        return nullptr;
    MODELLIST_ITEM* item = mObjList[size_t(index)];
    return item != nullptr ? item->GetItemModel() : nullptr;
}

MODELLIST_ITEM* MODELLIST_MODEL::GetItem(int32_t index)
{
    if (index < 0 || index >= int32_t(mObjList.size()))
    {
        OBJSYS_REPORT("Index>=0 && Index<(int)mObjList.size()");
        return nullptr;
    }
    return mObjList[size_t(index)];
}

MODELLIST_ITEM* MODELLIST_MODEL::GetCurrentItem()
{
    const int32_t index = GetCurrentIndex();
    return index >= 0 && index < GetCount() ? mObjList[size_t(index)] : nullptr;
}

void MODELLIST_MODEL::RemoveItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    MODELLIST_ITEM* item = mObjList[size_t(index)];
    // The item leaves the list before it is deleted, so code run by its destructor does not find
    // it there. The cursor and the viewers are not touched; that is the work of
    // NotifyItemsChanged.
    mObjList.erase(mObjList.begin() + index);
    delete item;
}

void MODELLIST_MODEL::RemoveAllItems()
{
    std::vector<MODELLIST_ITEM*> items;
    // Swapped out first for the same reason: during the deletions the list already counts as
    // empty.
    items.swap(mObjList);
    for (MODELLIST_ITEM* item : items)
        delete item;
}

MODEL* MODELLIST_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    return ResolvePath(type, path);
}

MODEL* MODELLIST_MODEL::ResolvePath(ModelType type, NAME_VIEW path)
{
    // The first part of the path is tried as a stored child, a built-in child, an item number
    // after '@', and at last through CreateModel; the first hit wins.
    NAME_VIEW head, rest;
    path.SplitAt('.', head, rest);
    MODEL* candidate = mCore.GetChildren().FindModel(head);
    if (candidate == nullptr)
    {
        candidate = mCore.GetChild(head);
        // Asked for with a type, "current" alone means the item and not the CURRENT_ITEM_MODEL, so
        // a reference with an empty path is returned.
        if (candidate != nullptr && type != GENERIC_MODEL_TYPE && path == NAME_VIEW("current"))
            return mCore.GetCurrentModel().GetModel(type, NAME_VIEW());
    }
    if (candidate == nullptr && head.length() > 0 && head[0] == '@')
    {
        const NAME_VIEW number = head.Substr(1);
        int32_t n = 0;
        bool found = false;
        const int32_t count = GetCount();
        if (number.ToInt(n))
        {
            // Negative numbers count from the end: with 5 items, "@-1" gives 4. A number still out
            // of range, such as "@-6", finds no item and the search goes on to CreateModel.
            if (n < 0)
                n += count;
            found = true;
        }
        else if (number == NAME_VIEW("first"))
        {
            ASSERT_MSG(false, "using list.@first is obsolete");
            n = 0;
            found = true;
        }
        else if (number == NAME_VIEW("last"))
        {
            ASSERT_MSG(false, "using list.@last is obsolete");
            // An empty list gives 0, which GetItemModel turns into null.
            n = count - 1 > 0 ? count - 1 : 0;
            found = true;
        }
        if (found)
            candidate = GetItemModel(n);
    }
    if (candidate == nullptr)
        candidate = CreateModel(type, head);
    if (candidate == nullptr)
        return nullptr;
    // The type is passed on with the rest of the path and concerns its last part, so the
    // candidate's own type does not matter here.
    if (!rest.empty())
        return candidate->GetModel(type, rest);
    // A generic type on either side passes; otherwise a mismatch gives null, so the caller does
    // not receive a model of the wrong type.
    if (type != GENERIC_MODEL_TYPE && candidate->GetType() != GENERIC_MODEL_TYPE &&
        candidate->GetType() != type)
        return nullptr;
    return candidate;
}
