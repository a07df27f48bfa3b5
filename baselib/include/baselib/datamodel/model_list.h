// Model lists: a model whose value is an ordered list of items, each with a
// model of its own, and a cursor (the current index).
//
//   ILIST_MODEL, IMODELLIST_MODEL  the list interfaces (type 13)
//   MODELLIST_ITEM                 an item of a MODELLIST_MODEL
//   MODELLIST_BASE                 the core: cursor, navigation children
//                                  ("current", "index", "isempty",
//                                  "lastindex", "next", "prev",
//                                  "setcurrent", "size", "valid")
//   CURRENT_ITEM_MODEL             "current": makes and resolves the
//                                  reference models that follow the cursor
//   REFERENCE_MODEL<T>             a typed model standing for the model at a
//                                  path inside the current item
//   MODELLIST_MODEL                the concrete list of owned items
//
// Paths: "@n" addresses item n, "@-1" the last; "current.name" follows the
// child "name" of whichever item is current.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/datamodel/untyped_model.h"

class VALUE;
class CURRENT_ITEM_MODEL;

// The item index a changed-range end names in a list of count items: a
// negative end counts from the end; one outside the list names the last item.
inline int32_t ResolveRangeEnd(int32_t end, int32_t count)
{
    if (end < 0)
        end += count;
    if (end < 0 || end >= count)
        end = count - 1;
    return end;
}

class ILIST_MODEL : public MODEL
{
public:
    ModelType GetType() const override { return PROPERTYLIST_MODEL_TYPE; }

    // The item at index as a value.
    virtual void GetItemValue(VALUE& out, int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual void SetItemValue(int32_t index, const VALUE& value) {}
    // -1 without a current item.
    virtual int32_t GetCurrentIndex() = 0;
    virtual void SetCurrentIndex(int32_t index) = 0;
    // Reports a change of the items first..last (negative: from the end).
    virtual void NotifyItemsChanged(int32_t first, int32_t last) = 0;
    virtual void NotifyAllItemsChanged() = 0;
    // The range being reported, valid during the notification.
    virtual void GetChangedRange(int32_t& first, int32_t& last) = 0;
    virtual void* GetExtension() { return nullptr; }
    virtual const TYPE_NAME& GetTypeName() const;
    virtual bool IsOfType(const TYPE_NAME& typeName) const;

    static const TYPE_NAME& ListTypeName();
};

class IMODELLIST_MODEL : public ILIST_MODEL
{
public:
    // A model reference to GetItemModel(index), empty when there is none.
    void GetItemValue(VALUE& out, int32_t index) override;
    const TYPE_NAME& GetTypeName() const override;
    bool IsOfType(const TYPE_NAME& typeName) const override;
    // Children the list does not know.
    virtual MODEL* CreateModel(ModelType type, NAME_VIEW name) { return nullptr; }
    // Null outside 0..count-1.
    virtual MODEL* GetItemModel(int32_t index) = 0;

    static const TYPE_NAME& ModelListTypeName();
};

class MODELLIST_ITEM
{
public:
    virtual ~MODELLIST_ITEM() = default;
    virtual CSTRING GetName() = 0;
    virtual CSTRING GetDisplayName() = 0;
    virtual CSTRING GetTemplate() = 0;
    virtual MODEL* GetValueModel() = 0;
    // The model that represents the item in the list.
    virtual MODEL* GetItemModel() = 0;
};

// Follows the model at a path inside the current item; stores nothing.
// While it has viewers it follows the resolved target with a link viewer.
template <class T> class REFERENCE_MODEL : public MODEL_INTERFACE<T>
{
public:
    using param_type = MODEL_PARAM<T>;
    REFERENCE_MODEL(CURRENT_ITEM_MODEL* resolver, const CSTRING& path)
        : mResolver(resolver), mLink(this), mPath(path)
    {
    }

    void AddViewer(VIEWER* viewer, bool notifyNow) override
    {
        if (!this->HasViewers())
            if (MODEL* target = Target())
                mLink.Attach(target);
        MODEL::AddViewer(viewer, notifyNow);
    }
    void RemoveViewer(VIEWER* viewer) override
    {
        MODEL::RemoveViewer(viewer);
        if (!this->HasViewers())
            mLink.SetModel(nullptr);
    }
    void NotifyChange() override
    {
        if (!this->HasViewers())
            return;
        mLink.Follow(Target());
        this->NotifyViewers();
    }
    MODEL* GetModel(ModelType type, NAME_VIEW name) override;
    bool IsValid() override
    {
        MODEL* target = Target();
        return target == nullptr || target->IsValid();
    }
    void SetValid(bool valid) override
    {
        if (MODEL* target = Target())
            target->SetValid(valid);
    }
    MODEL_ENUMERATOR* CreateEnumerator() override { return new MODEL_ENUMERATOR(); }
    T GetValue() override
    {
        auto* target = TypedTarget();
        return target != nullptr ? target->GetValue() : T{};
    }
    void SetValue(param_type value) override
    {
        if (auto* target = TypedTarget())
            target->SetValue(value);
    }
    const CSTRING& GetPath() const { return mPath; }

private:
    MODEL* Target();
    MODEL_INTERFACE<T>* TypedTarget() { return dynamic_cast<MODEL_INTERFACE<T>*>(Target()); }

    CURRENT_ITEM_MODEL* mResolver;
    MODEL_LINK_VIEWER mLink;
    CSTRING mPath;
};

using REFERENCE_BOOL_MODEL = REFERENCE_MODEL<bool>;
using REFERENCE_INT_MODEL = REFERENCE_MODEL<int32_t>;
using REFERENCE_QWORD_MODEL = REFERENCE_MODEL<int64_t>;
using REFERENCE_DOUBLE_MODEL = REFERENCE_MODEL<double>;
using REFERENCE_STR_MODEL = REFERENCE_MODEL<CSTRING>;
using REFERENCE_WSTR_MODEL = REFERENCE_MODEL<WSTRING>;
using REFERENCE_DATE_MODEL = REFERENCE_MODEL<DATETYPE>;
using REFERENCE_TIME_MODEL = REFERENCE_MODEL<TIMETYPE>;
using REFERENCE_TIMESPAN_MODEL = REFERENCE_MODEL<TIMESPANTYPE>;
using REFERENCE_GCOOR_MODEL = REFERENCE_MODEL<GCOOR>;

// The call model at a path inside the current item. Its validity is its
// own "valid" child; the calls go to the resolved call model (0 without).
class REFERENCE_CALL_MODEL : public CALL_MODEL
{
public:
    REFERENCE_CALL_MODEL(CURRENT_ITEM_MODEL* resolver, const CSTRING& path)
        : mResolver(resolver), mLink(this), mPath(path)
    {
    }
    void NotifyChange() override;
    MODEL* GetModel(ModelType type, NAME_VIEW name) override;
    int32_t Call(CALL_ARGS& arguments) override;
    int32_t GetMaxArgs() override;
    int32_t GetMinArgs() override;
    int32_t GetArgType(int32_t index) override;
    const void* GetDefaultArg(int32_t index) override;

private:
    CALL_MODEL* Target();

    CURRENT_ITEM_MODEL* mResolver;
    MODEL_LINK_VIEWER mLink;
    CSTRING mPath;
};

// The list's child "current".
class CURRENT_ITEM_MODEL : public UNTYPED_MODEL
{
public:
    explicit CURRENT_ITEM_MODEL(IMODELLIST_MODEL* list) : mList(list) {}
    ~CURRENT_ITEM_MODEL() override;

    // Every reference model, in path order; its own viewers are not told.
    void NotifyChange() override;
    // The reference model for path and type, made (or re-typed) on demand;
    // null for the generic type on a path not held and for types without a
    // reference class.
    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    bool IsValid() override { return mList->GetCurrentIndex() >= 0; }
    // Reported; forwarded to every reference model.
    void SetValid(bool valid) override;
    int32_t GetClassId() const override { return ModelClassId<CURRENT_ITEM_MODEL>(); }
    MODEL* GetRealModel(ModelType type) override { return GetModel(type, NAME_VIEW()); }

    // The model of exactly that type at path inside the current item, or
    // null.
    MODEL* Resolve(ModelType type, const CSTRING& path);
    int32_t GetReferenceCount() const { return int32_t(mReferences.size()); }

private:
    struct REFERENCE
    {
        CSTRING path;
        MODEL* model;
    };
    IMODELLIST_MODEL* mList;
    // Sorted by path, byte-wise.
    std::vector<REFERENCE> mReferences;
};

// The core of a model list: cursor, navigation children, change flow.
class MODELLIST_BASE
{
public:
    explicit MODELLIST_BASE(IMODELLIST_MODEL* list);
    ~MODELLIST_BASE();
    MODELLIST_BASE(const MODELLIST_BASE&) = delete;
    MODELLIST_BASE& operator=(const MODELLIST_BASE&) = delete;

    IMODELLIST_MODEL* GetList() const { return mList; }
    CURRENT_ITEM_MODEL& GetCurrentModel() { return mCurrent; }
    INT_TYPED_MODEL& GetIndexModel() { return mIndex; }
    MULTI_MODEL& GetChildren() { return mChildren; }

    // A stored child, or the table's child made on demand, or null.
    MODEL* GetChild(NAME_VIEW name);
    MODEL_ENUMERATOR* CreateEnumerator(MODEL& owner);

    // -1 for -1 or an empty list, 0 for other negatives, the last index past
    // the end; the navigation calls' validity follows. Stored silently;
    // with notify, a change is told to the index viewers. Whether it changed.
    bool CorrectCursor(bool notify);
    // The list's change flow (steps around the list's own viewers).
    void ListChanged();
    void NotifyItemsChanged(int32_t first, int32_t last);
    void GetChangedRange(int32_t& first, int32_t& last);

    bool IsValid() const;
    void SetValid(bool valid);
    // Takes ownership of handler (null clears), deleting the previous one.
    void SetChangeHandler(FUNCTOR_BASE* handler);

    // The navigation calls.
    int32_t Forward(int32_t n);
    int32_t Backward(int32_t n);
    int32_t SetCurrent(int32_t n);

private:
    struct TABLE_ACCESS;
    friend struct TABLE_ACCESS;
    void OnIndexChanged();
    void UpdateCallValidity();

    IMODELLIST_MODEL* mList;
    MULTI_MODEL mChildren;
    CURRENT_ITEM_MODEL mCurrent;
    INT_TYPED_MODEL mIndex;
    BOUND_INT_MODEL<MODELLIST_BASE>* mSizeModel = nullptr;
    BOUND_INT_MODEL_WITH_VALID<MODELLIST_BASE>* mLastIndexModel = nullptr;
    BOUND_BOOL_MODEL<MODELLIST_BASE>* mIsEmptyModel = nullptr;
    SIMPLE_BOOL_MODEL* mValid = nullptr;
    BOUND_CALL_MODEL* mForwardFunc = nullptr;
    BOUND_CALL_MODEL* mBackwardFunc = nullptr;
    FUNCTOR_BASE* mChangeHandler = nullptr;
    int32_t mRangeFirst = 0;
    int32_t mRangeLast = -1;
    int32_t mLastCount = 0;
};

// A model list of owned items.
class MODELLIST_MODEL : public IMODELLIST_MODEL
{
public:
    MODELLIST_MODEL();
    ~MODELLIST_MODEL() override;

    void NotifyChange() override { mCore.ListChanged(); }
    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    bool IsValid() override { return mCore.IsValid(); }
    void SetValid(bool valid) override { mCore.SetValid(valid); }
    MODEL_ENUMERATOR* CreateEnumerator() override { return mCore.CreateEnumerator(*this); }
    int32_t GetClassId() const override { return ModelClassId<MODELLIST_MODEL>(); }

    int32_t GetCount() override { return int32_t(mObjList.size()); }
    int32_t GetCurrentIndex() override;
    void SetCurrentIndex(int32_t index) override { mCore.GetIndexModel().SetValue(index); }
    void NotifyItemsChanged(int32_t first, int32_t last) override { mCore.NotifyItemsChanged(first, last); }
    void NotifyAllItemsChanged() override { NotifyItemsChanged(0, -1); }
    void GetChangedRange(int32_t& first, int32_t& last) override { mCore.GetChangedRange(first, last); }
    MODEL* GetItemModel(int32_t index) override;
    // Reported outside the list; null then.
    virtual MODELLIST_ITEM* GetItem(int32_t index);
    virtual MODELLIST_ITEM* GetCurrentItem();

    // Takes item; callers then report the change.
    void AddItem(MODELLIST_ITEM* item) { mObjList.push_back(item); }
    // Deletes the item at index; callers then report the change.
    void RemoveItem(int32_t index);
    void RemoveAllItems();
    void AddModel(MODEL* model, NAME_VIEW name) { mCore.GetChildren().AddModel(model, name); }
    void AddOwnedModel(MODEL* model, NAME_VIEW name) { mCore.GetChildren().AddOwnedModel(model, name); }
    void SetChangeHandler(FUNCTOR_BASE* handler) { mCore.SetChangeHandler(handler); }
    MODELLIST_BASE& GetCore() { return mCore; }

protected:
    // Path resolution of model lists.
    MODEL* ResolvePath(ModelType type, NAME_VIEW path);
    std::vector<MODELLIST_ITEM*>& Items() { return mObjList; }

private:
    MODELLIST_BASE mCore;
    std::vector<MODELLIST_ITEM*> mObjList;
};

// ---------------------------------------------------------------- implementation

template <class T> MODEL* REFERENCE_MODEL<T>::Target()
{
    return mResolver->Resolve(MODEL_INTERFACE<T>::MODEL_TYPE, mPath);
}

// The child path: this path, ".", name.
CSTRING ReferenceChildPath(const CSTRING& path, NAME_VIEW name);

template <class T> MODEL* REFERENCE_MODEL<T>::GetModel(ModelType type, NAME_VIEW name)
{
    return mResolver->GetModel(type, NAME_VIEW(ReferenceChildPath(mPath, name)));
}
