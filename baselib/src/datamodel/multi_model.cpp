/*
 * Keeps named child models in a vector sorted by name and resolves dotted paths through them.
 * Lookups and insertions share LowerBound, and bit 0 of each stored pointer records whether the
 * map deletes that child. GetModel takes the first path segment from the map or from CreateModel
 * and passes the rest on to the child. The enumerators walk the map, a list of names, or a sorted
 * child table merged with the map; they refer to their owner, so it must outlive them.
 */
#include "baselib/datamodel/multi_model.h"

#include <memory>

// ---------------------------------------------------------------- MULTI_MODEL

MULTI_MODEL::MULTI_MODEL(MULTI_MODEL& source) : mModels(source.mModels)
{
    // The entries were copied with their owned bits; clearing those in the source moves ownership
    // here, so no child is deleted twice. The source may use the children only as long as they
    // live.
    for (ENTRY& entry : source.mModels)
        entry.model.set_bit(0, false);
}

MULTI_MODEL::~MULTI_MODEL()
{
    std::vector<ENTRY> entries;
    // Emptied before the children are deleted, so a child destructor that calls back into this map
    // finds no half-deleted entries.
    entries.swap(mModels);
    for (ENTRY& entry : entries)
        if (entry.IsOwned())
            delete entry.model.get();
}

// Binary search that returns the match, or else the index where the name has to be inserted to
// keep the order. With a, c, e and the name "d", lo moves to 2, then hi drops to 2, and the result
// is 2 with found = false.
int32_t MULTI_MODEL::LowerBound(NAME_VIEW name, bool& found) const
{
    int32_t lo = 0;
    int32_t hi = int32_t(mModels.size());
    while (lo < hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = NAME_VIEW(mModels[size_t(mid)].name).Compare(name);
        if (c == 0)
        {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return lo;
}

MODEL* MULTI_MODEL::FindModel(NAME_VIEW name) const
{
    bool found = false;
    const int32_t at = LowerBound(name, found);
    return found ? mModels[size_t(at)].model.get() : nullptr;
}

void MULTI_MODEL::EraseAt(int32_t index)
{
    // The entry leaves the vector before its model is deleted, so the child's destructor cannot
    // reach it through the map.
    ENTRY entry = std::move(mModels[size_t(index)]);
    mModels.erase(mModels.begin() + index);
    if (entry.IsOwned())
        delete entry.model.get();
}

void MULTI_MODEL::StoreModel(MODEL* model, NAME_VIEW name, bool owned)
{
    bool found = false;
    const int32_t at = LowerBound(name, found);
    if (!found)
    {
        mModels.insert(mModels.begin() + at,
                       ENTRY{name.ToString(), compressed_pointer<MODEL>(model, owned ? 1 : 0)});
        return;
    }
    ENTRY& entry = mModels[size_t(at)];
    MODEL* old = entry.model.get();
    const bool oldOwned = entry.IsOwned();
    // Storing the same child again keeps it owned if it was: it must not be
    // deleted under its new entry, nor leak.
    entry.model = compressed_pointer<MODEL>(model, (owned || (old == model && oldOwned)) ? 1 : 0);
    // Deleted last, when the entry already points to the new model.
    if (oldOwned && old != model)
        delete old;
}

void MULTI_MODEL::AddModel(MODEL* Model, NAME_VIEW Name)
{
    if (!ASSERT(Model))
        return;
    // A duplicate name is reported, yet StoreModel still runs: it replaces the old child and
    // deletes it if it was owned.
    ASSERT_MSG(FindModel(Name) == nullptr, "mModels.find(Name) == mModels.end()");
    StoreModel(Model, Name, false);
}

void MULTI_MODEL::AddOwnedModel(MODEL* Model, NAME_VIEW Name)
{
    if (!ASSERT(Model))
        return;
    ASSERT_MSG(FindModel(Name) == nullptr, "mModels.find(Name) == mModels.end()");
    StoreModel(Model, Name, true);
}

// Stores the new model as not owned and hands back the old one without deleting it. The old owned
// bit is lost with the entry, so a child that was owned becomes the caller's to delete.
MODEL* MULTI_MODEL::ReplaceModel(MODEL* model, NAME_VIEW name)
{
    bool found = false;
    const int32_t at = LowerBound(name, found);
    if (!found)
    {
        mModels.insert(mModels.begin() + at, ENTRY{name.ToString(), compressed_pointer<MODEL>(model, 0)});
        return nullptr;
    }
    MODEL* old = mModels[size_t(at)].model.get();
    mModels[size_t(at)].model = compressed_pointer<MODEL>(model, 0);
    return old;
}

void MULTI_MODEL::RemoveModel(NAME_VIEW name)
{
    bool found = false;
    const int32_t at = LowerBound(name, found);
    if (found)
        EraseAt(at);
}

// Removes the first entry holding this pointer, so the same model stored under a second name stays
// there.
void MULTI_MODEL::RemoveModel(MODEL* model)
{
    for (size_t i = 0; i < mModels.size(); ++i)
    {
        if (mModels[i].model.get() == model)
        {
            EraseAt(int32_t(i));
            return;
        }
    }
}

void MULTI_MODEL::RemoveAllModels()
{
    std::vector<ENTRY> entries;
    entries.swap(mModels);
    for (ENTRY& entry : entries)
        if (entry.IsOwned())
            delete entry.model.get();
}

void MULTI_MODEL::NotifyModel(NAME_VIEW name)
{
    if (MODEL* model = FindModel(name))
        model->NotifyChange();
}

void MULTI_MODEL::NotifyAllModels()
{
    // By index: a child's viewers may change the map meanwhile.
    for (size_t i = 0; i < mModels.size(); ++i)
        if (MODEL* model = mModels[i].model.get())
            model->NotifyChange();
}

// A child made here belongs to the map. If the name already has an entry with a null model,
// StoreModel fills that entry instead of adding another.
MODEL* MULTI_MODEL::CreateAndAddModel(ModelType type, NAME_VIEW name, NAME_VIEW rest)
{
    MODEL* model = NewModel(type, name, rest);
    if (model != nullptr)
        StoreModel(model, name, true);
    return model;
}

MODEL* MULTI_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    NAME_VIEW head;
    NAME_VIEW rest;
    path.SplitAt('.', head, rest);
    // The head is shorter than the path exactly when a dot was found, which tells "a." from "a"
    // although rest is empty in both.
    const bool hasRest = head.length() < path.length();

    MODEL* candidate = FindModel(head);
    // An entry with a null model counts as absent here, so CreateModel gets its chance for it too.
    if (candidate == nullptr)
        candidate = CreateModel(type, head, rest);
    if (candidate == nullptr)
        return nullptr;
    // "a." asks a for the empty name.
    if (hasRest)
        return candidate->GetModel(type, rest);
    // The type is checked at the last segment; for "a.b" the type of a does not matter. A generic
    // type on either side matches.
    const ModelType found = candidate->GetType();
    if (type != GENERIC_MODEL_TYPE && found != GENERIC_MODEL_TYPE && found != type)
        return nullptr;
    return candidate;
}

// A map has no validity of its own to read, whereas SetValid passes the value on to each child.
bool MULTI_MODEL::IsValid()
{
    ASSERT_MSG(false, "IsValid called for multimodel!");
    return true;
}

void MULTI_MODEL::SetValid(bool valid)
{
    for (size_t i = 0; i < mModels.size(); ++i)
        if (MODEL* model = mModels[i].model.get())
            model->SetValid(valid);
}

MODEL_ENUMERATOR* MULTI_MODEL::CreateEnumerator()
{
    return new MULTI_MODEL_ENUMERATOR(*this);
}

MODEL_ENUMERATOR* MULTI_MODEL::CreateDynamicNamesEnumerator()
{
    std::vector<CSTRING> names;
    GetChildNames(names);
    // Map names are unique, so comparing with the names reported by GetChildNames is enough.
    // Reported a, b and map entries b, c give a, b, c.
    const size_t reported = names.size();
    for (const ENTRY& entry : mModels)
    {
        bool listed = false;
        for (size_t i = 0; i < reported && !listed; ++i)
            listed = NAME_VIEW(names[i]) == NAME_VIEW(entry.name);
        if (!listed)
            names.push_back(entry.name);
    }
    return new DYNAMIC_NAMES_ENUMERATOR(*this, std::move(names));
}

// ---------------------------------------------------------------- enumerators

MULTI_MODEL_ENUMERATOR::MULTI_MODEL_ENUMERATOR(const MULTI_MODEL& owner)
    : mOwner(owner), bValid(!owner.GetEntries().empty())
{
}

CSTRING MULTI_MODEL_ENUMERATOR::GetName()
{
    // The size is tested again because the map may have shrunk since Next last set bValid.
    if (!ASSERT(bValid) || mIndex >= mOwner.GetEntries().size())
        return CSTRING();
    return mOwner.GetEntries()[mIndex].name;
}

MODEL* MULTI_MODEL_ENUMERATOR::GetModel()
{
    if (!ASSERT(bValid) || mIndex >= mOwner.GetEntries().size())
        return nullptr;
    return mOwner.GetEntries()[mIndex].model.get();
}

bool MULTI_MODEL_ENUMERATOR::Next()
{
    if (!ASSERT(bValid))
        return false;
    ++mIndex;
    bValid = mIndex < mOwner.GetEntries().size();
    return bValid;
}

DYNAMIC_NAMES_ENUMERATOR::DYNAMIC_NAMES_ENUMERATOR(MODEL& owner, std::vector<CSTRING> names)
    : mOwner(owner), mNames(std::move(names)), bValid(!mNames.empty())
{
}

CSTRING DYNAMIC_NAMES_ENUMERATOR::GetName()
{
    if (!ASSERT(bValid))
        return CSTRING();
    return mNames[mIndex];
}

MODEL* DYNAMIC_NAMES_ENUMERATOR::GetModel()
{
    if (!ASSERT(bValid))
        return nullptr;
    // Resolved by name through the owner, so a child that was only reported by name can be created
    // at this point.
    return mOwner.GetModel(GENERIC_MODEL_TYPE, NAME_VIEW(mNames[mIndex]));
}

bool DYNAMIC_NAMES_ENUMERATOR::Next()
{
    if (!ASSERT(bValid))
        return false;
    ++mIndex;
    bValid = mIndex < mNames.size();
    return bValid;
}

// ---------------------------------------------------------------- child tables

int32_t MULTI_MODEL_TABLE_BASE::Find(NAME_VIEW name) const
{
    int32_t lo = 0;
    int32_t hi = GetCount();
    while (lo < hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = NAME_VIEW(GetName(mid)).Compare(name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

namespace
{
// Every child table of the process, deleted at exit from the last to the
// first.
class MODEL_TABLE_REGISTRY
{
public:
    ~MODEL_TABLE_REGISTRY()
    {
        for (auto it = mTables.rbegin(); it != mTables.rend(); ++it)
            delete *it;
    }
    void Add(MULTI_MODEL_TABLE_BASE* table) { mTables.push_back(table); }

private:
    std::vector<MULTI_MODEL_TABLE_BASE*> mTables;
};
} // namespace

// Takes ownership of the table, so each one may be registered once only and must not be deleted
// elsewhere. Null is ignored.
void RegisterModelTable(MULTI_MODEL_TABLE_BASE* table)
{
    static MODEL_TABLE_REGISTRY registry;
    if (table != nullptr)
        registry.Add(table);
}

TABLE_MODEL_ENUMERATOR::TABLE_MODEL_ENUMERATOR(MODEL& owner, const MULTI_MODEL_TABLE_BASE& table,
                                               const MULTI_MODEL& map)
    : mOwner(owner), mTable(table), mMap(map)
{
    Choose();
}

// Picks the next source of a merge of two sorted lists: the map wins when its name is smaller, the
// table on a tie. Table b, d and map a, b, c come out as a, b, c, d, with b taken from the table.
void TABLE_MODEL_ENUMERATOR::Choose()
{
    const auto& entries = mMap.GetEntries();
    const bool tableLeft = mTablePos < mTable.GetCount();
    if (mMapIndex >= entries.size())
    {
        mFromMap = false;
        mNotYetFinished = tableLeft;
        return;
    }
    mNotYetFinished = true;
    mFromMap =
        !tableLeft || NAME_VIEW(entries[mMapIndex].name).Compare(NAME_VIEW(mTable.GetName(mTablePos))) < 0;
}

CSTRING TABLE_MODEL_ENUMERATOR::GetName()
{
    if (!ASSERT(mNotYetFinished))
        return CSTRING();
    return mFromMap ? mMap.GetEntries()[mMapIndex].name : mTable.GetName(mTablePos);
}

MODEL* TABLE_MODEL_ENUMERATOR::GetModel()
{
    if (!ASSERT(mNotYetFinished))
        return nullptr;
    // Goes through the owner even for a map entry, so the owner's own lookup decides which model
    // the name gives.
    const CSTRING name = GetName();
    return mOwner.GetModel(GENERIC_MODEL_TYPE, NAME_VIEW(name));
}

bool TABLE_MODEL_ENUMERATOR::Next()
{
    if (!ASSERT(mNotYetFinished))
        return false;
    const auto& entries = mMap.GetEntries();
    if (mFromMap)
        ++mMapIndex;
    else
    {
        const NAME_VIEW current(mTable.GetName(mTablePos));
        // Skips the map entry of the same name, which would otherwise be listed again after the
        // table's.
        while (mMapIndex < entries.size() && NAME_VIEW(entries[mMapIndex].name) == current)
            ++mMapIndex;
        ++mTablePos;
    }
    Choose();
    return mNotYetFinished;
}
