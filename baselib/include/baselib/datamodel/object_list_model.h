// OBJECT_LIST_MODEL: a model list seen from the object system. As an OBJECT
// it answers the item at a number key, "__len", and references to its
// "size", "current" and "index" models; as a model it has the children
// "current", "index", "list", "size" and "setcurrent" and addresses items
// with "@n.rest".
//
// VALUE_HOLDER_MODEL is a generic-type model whose value is a VALUE;
// STORED_VALUE_MODEL keeps one, OBJECT_VALUE_MODEL refers to an object.
#pragma once

#include "baselib/datamodel/model_list.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/object_system/object.h"

class VALUE_HOLDER_MODEL : public UNTYPED_MODEL
{
public:
    MODEL_ENUMERATOR* CreateEnumerator() override { return new MODEL_ENUMERATOR(); }
    bool HasValue() override { return true; }
    void GetValue(VALUE& out) override = 0;
    void SetValue(const VALUE& value) override = 0;
};

class STORED_VALUE_MODEL : public VALUE_HOLDER_MODEL
{
public:
    int32_t GetClassId() const override { return ModelClassId<STORED_VALUE_MODEL>(); }
    void GetValue(VALUE& out) override { out.assign(mValue); }
    // Notifies only a real change.
    void SetValue(const VALUE& value) override
    {
        if (mValue.assign(value) != 0)
            NotifyChange();
    }
    const VALUE& GetStored() const { return mValue; }

private:
    VALUE mValue;
};

class OBJECT_VALUE_MODEL : public VALUE_HOLDER_MODEL
{
public:
    explicit OBJECT_VALUE_MODEL(OBJECT* object) : mObject(object) {}
    int32_t GetClassId() const override { return ModelClassId<OBJECT_VALUE_MODEL>(); }
    bool IsValid() override { return mObject != nullptr; }
    // Reported: "not implemented".
    void SetValid(bool valid) override;
    void GetValue(VALUE& out) override { out.setObject(mObject); }
    // Reported: "Read only".
    void SetValue(const VALUE& value) override;

private:
    OBJECT* mObject;
};

class OBJECT_LIST_MODEL : public OBJECT
{
public:
    // list must outlive the object list.
    explicit OBJECT_LIST_MODEL(ILIST_MODEL* list);
    ~OBJECT_LIST_MODEL() override;

    // A number token: the item; __len: the count; size, current, index:
    // references to those models.
    bool GetProperty(TOKEN key, VALUE* out) override;

    // The model face, then "@n" with the rest of the path inside item n.
    MODEL* GetModel(ModelType type, NAME_VIEW path);
    MODEL* GetFace() { return &mFace; }
    // Moves this cursor and the wrapped list's, then refreshes "current".
    void SetCurrent(int32_t index);
    void OnListChanged();
    void NotifyItemsChanged(int32_t first, int32_t last);
    void GetChangedRange(int32_t& first, int32_t& last);

    INT_TYPED_MODEL& GetIndexModel() { return mIndex; }
    INT_TYPED_MODEL& GetSizeModel() { return mSize; }
    STORED_VALUE_MODEL& GetCurrentModel() { return mCurrent; }

private:
    struct TABLE_ACCESS;
    friend struct TABLE_ACCESS;
    class LIST_VIEWER : public SINGLE_MODEL_VIEWER
    {
    public:
        explicit LIST_VIEWER(OBJECT_LIST_MODEL* owner) : mOwner(owner) {}
        void OnModelChanged() override { mOwner->OnListChanged(); }

    private:
        OBJECT_LIST_MODEL* mOwner;
    };

    bool CorrectCursor(bool notify);
    void RefreshCurrent();

    ILIST_MODEL* mList;
    TABLE_MULTI_MODEL<OBJECT_LIST_MODEL> mFace;
    STORED_VALUE_MODEL mCurrent;
    OBJECT_VALUE_MODEL mListModel;
    INT_TYPED_MODEL mIndex;
    INT_TYPED_MODEL mSize;
    int32_t mRangeFirst = 0;
    int32_t mRangeLast = -1;
    LIST_VIEWER mViewer;
};
