// MULTI_MODEL, the branch of a model tree: named children and dotted paths
// (a.b.c) that lead to them; the enumerators over named children; and the
// child tables with which model classes create their children on first
// request.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datamodel/compressed_pointer.h"
#include "baselib/datamodel/model.h"
#include "baselib/datamodel/name_view.h"

class MULTI_MODEL : public MODEL
{
public:
    // A child under its name; bit 0 of the pointer's value marks a child the
    // multi model owns (deleted when its entry goes); others are only
    // forgotten.
    struct ENTRY
    {
        CSTRING name;
        compressed_pointer<MODEL> model;
        bool IsOwned() const { return model.get_bit(0); }
    };

    MULTI_MODEL() = default;
    // Refers to the same children as source; the ownership of each owned
    // child passes to the new model (source keeps it as not owned).
    explicit MULTI_MODEL(MULTI_MODEL& source);
    // Deletes the owned children, then detaches the viewers.
    ~MULTI_MODEL() override;

    // A multi model has no value of its own: nothing to tell.
    void NotifyChange() override {}
    // Resolves a dotted path. A name that is not stored goes to CreateModel
    // with the first element and the rest; the type is checked at the last
    // element only (a generic-type child matches any type).
    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    ModelType GetType() const override { return MULTI_MODEL_TYPE; }
    // Not meaningful for a multi model: reported, true.
    bool IsValid() override;
    // Sets every child, in name order.
    void SetValid(bool valid) override;
    // Over the stored children, in name order.
    MODEL_ENUMERATOR* CreateEnumerator() override;
    int32_t GetClassId() const override { return ModelClassId<MULTI_MODEL>(); }

    // Called by path resolution when no child of that name is stored; name is
    // the first path element and rest the remainder. Null here.
    virtual MODEL* CreateModel(ModelType type, NAME_VIEW name, NAME_VIEW rest) { return nullptr; }
    // The creation hook of CreateAndAddModel. Null here.
    virtual MODEL* NewModel(ModelType type, NAME_VIEW name, NAME_VIEW rest) { return nullptr; }
    // Extra child names the class can make on demand (the dynamic-names
    // enumerator walks them). None here.
    virtual void GetChildNames(std::vector<CSTRING>& names) {}

    // Stores Model under Name, not owned. A null model is reported and not
    // stored; a name taken is reported and its entry replaced.
    void AddModel(MODEL* Model, NAME_VIEW Name);
    // The same, owned.
    void AddOwnedModel(MODEL* Model, NAME_VIEW Name);
    // Stores model (not owned) under name and hands back the child it
    // replaces, or null; the caller then owns what it gets back.
    MODEL* ReplaceModel(MODEL* model, NAME_VIEW name);
    // Erases the entry of that name (deleting an owned child).
    void RemoveModel(NAME_VIEW name);
    // Erases the first entry, in name order, whose child is model.
    void RemoveModel(MODEL* model);
    void RemoveAllModels();
    // NotifyChange of the named child, if any.
    void NotifyModel(NAME_VIEW name);
    // NotifyChange of every child, in name order.
    void NotifyAllModels();
    // Asks NewModel for a model and stores it as owned under name.
    MODEL* CreateAndAddModel(ModelType type, NAME_VIEW name, NAME_VIEW rest);

    // Stores model under name, owned or not, replacing (and deleting, if it
    // was owned and is another model) an entry of that name.
    void StoreModel(MODEL* model, NAME_VIEW name, bool owned);
    // The stored child of that name (no path, no creation), or null.
    MODEL* FindModel(NAME_VIEW name) const;
    // A new enumerator over GetChildNames and then every stored name not
    // reported, whose children come from GetModel.
    MODEL_ENUMERATOR* CreateDynamicNamesEnumerator();

    const std::vector<ENTRY>& GetEntries() const { return mModels; }

private:
    // The index of name, or where it would be inserted; found tells which.
    int32_t LowerBound(NAME_VIEW name, bool& found) const;
    // Takes the entry out of the map first, then deletes an owned child, so a
    // child's destruction sees a consistent map.
    void EraseAt(int32_t index);

    // Sorted by name, byte-wise, a prefix first.
    std::vector<ENTRY> mModels;
};

// Walks the children of a multi model. It holds a position into the map, so
// it must not outlive a change of the map (a changed map ends it early
// rather than reading past it).
class MULTI_MODEL_ENUMERATOR : public MODEL_ENUMERATOR
{
public:
    explicit MULTI_MODEL_ENUMERATOR(const MULTI_MODEL& owner);
    bool IsValid() override { return bValid; }
    CSTRING GetName() override;
    MODEL* GetModel() override;
    bool Next() override;

private:
    const MULTI_MODEL& mOwner;
    size_t mIndex = 0;
    bool bValid;
};

// Walks a fixed list of names; each child comes from the owner's GetModel.
class DYNAMIC_NAMES_ENUMERATOR : public MODEL_ENUMERATOR
{
public:
    DYNAMIC_NAMES_ENUMERATOR(MODEL& owner, std::vector<CSTRING> names);
    bool IsValid() override { return bValid; }
    CSTRING GetName() override;
    MODEL* GetModel() override;
    bool Next() override;

private:
    MODEL& mOwner;
    std::vector<CSTRING> mNames;
    size_t mIndex = 0;
    bool bValid;
};

// The part of a child table that does not depend on the owner class.
class MULTI_MODEL_TABLE_BASE
{
public:
    virtual ~MULTI_MODEL_TABLE_BASE() = default;
    virtual int32_t GetCount() const = 0;
    virtual const CSTRING& GetName(int32_t index) const = 0;
    // The index of name, or -1.
    int32_t Find(NAME_VIEW name) const;
};

// Keeps a table until the process ends; tables are deleted at exit, the last
// registered first.
void RegisterModelTable(MULTI_MODEL_TABLE_BASE* table);

// The union of a class's table names and an instance's stored children, each
// name once, in name order; children come from the owner's GetModel.
class TABLE_MODEL_ENUMERATOR : public MODEL_ENUMERATOR
{
public:
    TABLE_MODEL_ENUMERATOR(MODEL& owner, const MULTI_MODEL_TABLE_BASE& table, const MULTI_MODEL& map);
    bool IsValid() override { return mNotYetFinished; }
    CSTRING GetName() override;
    MODEL* GetModel() override;
    bool Next() override;

private:
    void Choose();

    MODEL& mOwner;
    const MULTI_MODEL_TABLE_BASE& mTable;
    const MULTI_MODEL& mMap;
    int32_t mTablePos = 0;
    // Wide enough for any map: a 16-bit index would wrap past 65535 children.
    size_t mMapIndex = 0;
    bool mNotYetFinished = false;
    bool mFromMap = false;
};

// The child table of a model class: named creators, sorted by name. A
// creator returns the child (or null) and sets store when the owner is to
// keep it as an owned child; creators that return a member of the owner
// leave store clear.
template <class OWNER> class MULTI_MODEL_TABLE : public MULTI_MODEL_TABLE_BASE
{
public:
    using CREATOR = std::function<MODEL*(OWNER& owner, bool& store)>;
    struct SOURCE
    {
        const char* name;
        MODEL* (*creator)(OWNER& owner, bool& store);
    };

    // The class's own entries, then every parent entry whose name the class
    // does not define itself, sorted. The table is registered to live until
    // exit; build it once per class (a function-local static).
    template <class PARENT = OWNER>
    static const MULTI_MODEL_TABLE* Build(const SOURCE* own, int32_t count,
                                          const MULTI_MODEL_TABLE<PARENT>* parent = nullptr)
    {
        auto* table = new MULTI_MODEL_TABLE();
        for (int32_t i = 0; i < count; ++i)
            table->mEntries.push_back({CSTRING(own[i].name), CREATOR(own[i].creator)});
        if (parent != nullptr)
        {
            for (const auto& entry : parent->GetEntries())
                if (!table->DefinedBefore(entry.name, count))
                    table->mEntries.push_back({entry.name, CREATOR(entry.creator)});
        }
        table->Sort();
        RegisterModelTable(table);
        return table;
    }

    struct ENTRY
    {
        CSTRING name;
        CREATOR creator;
    };
    const std::vector<ENTRY>& GetEntries() const { return mEntries; }
    int32_t GetCount() const override { return int32_t(mEntries.size()); }
    const CSTRING& GetName(int32_t index) const override { return mEntries[size_t(index)].name; }

    // Calls the creator of name (null when there is none); a result to be
    // stored goes into map as an owned child of that name.
    MODEL* Create(OWNER& owner, NAME_VIEW name, MULTI_MODEL& map) const
    {
        const int32_t at = Find(name);
        if (at < 0 || !mEntries[size_t(at)].creator)
            return nullptr;
        bool store = false;
        MODEL* model = mEntries[size_t(at)].creator(owner, store);
        if (store && model != nullptr)
            map.StoreModel(model, name, true);
        return model;
    }

    // The union of this table and map's children, from owner's GetModel.
    MODEL_ENUMERATOR* CreateEnumerator(MODEL& owner, const MULTI_MODEL& map) const
    {
        return new TABLE_MODEL_ENUMERATOR(owner, *this, map);
    }

private:
    MULTI_MODEL_TABLE() = default;
    // Whether one of the first count (own, not yet sorted) entries is name.
    bool DefinedBefore(const CSTRING& name, int32_t count) const
    {
        for (int32_t i = 0; i < count && i < int32_t(mEntries.size()); ++i)
            if (NAME_VIEW(mEntries[size_t(i)].name) == NAME_VIEW(name))
                return true;
        return false;
    }
    void Sort();

    std::vector<ENTRY> mEntries;
};

template <class OWNER> void MULTI_MODEL_TABLE<OWNER>::Sort()
{
    std::sort(mEntries.begin(), mEntries.end(),
              [](const ENTRY& a, const ENTRY& b)
              { return NAME_VIEW(a.name).Compare(NAME_VIEW(b.name)) < 0; });
}

// A multi model whose missing children come from a child table; the owner
// object is passed to the creators.
template <class OWNER> class TABLE_MULTI_MODEL : public MULTI_MODEL
{
public:
    TABLE_MULTI_MODEL(OWNER* owner, const MULTI_MODEL_TABLE<OWNER>* table) : mOwner(owner), mTable(table) {}

    MODEL* CreateModel(ModelType type, NAME_VIEW name, NAME_VIEW rest) override
    {
        return mOwner != nullptr && mTable != nullptr ? mTable->Create(*mOwner, name, *this) : nullptr;
    }
    MODEL_ENUMERATOR* CreateEnumerator() override
    {
        return mTable != nullptr ? mTable->CreateEnumerator(*this, *this) : MULTI_MODEL::CreateEnumerator();
    }

private:
    OWNER* mOwner;
    const MULTI_MODEL_TABLE<OWNER>* mTable;
};
