// MODEL, the observable data of the base library, and VIEWER, its observer.
//
// A model holds a value (or children, or an action) and tells the viewers in
// its viewer list of each change. Models form trees: GetModel returns named
// children, so a dotted path leads from a root to any leaf. A model owns the
// children it created and never its viewers.
//
// Threads: a model tree and its viewers belong to the UI thread. Adding and
// removing viewers and notifying them elsewhere is reported; a notification
// from another thread reaches no viewer, because viewers touch windows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datamodel/compressed_pointer.h"
#include "baselib/datamodel/name_view.h"
#include "baselib/datamodel/stored_alloc_vector_12n_ptr.h"

// The value of GetType; callers pass one to GetModel to ask for a child of
// that type, GENERIC_MODEL_TYPE for any.
enum ModelType : int32_t
{
    GENERIC_MODEL_TYPE = 0,
    CALL_MODEL_TYPE = 1,
    BOOL_MODEL_TYPE = 2,
    INT_MODEL_TYPE = 3,
    QWORD_MODEL_TYPE = 4,
    DOUBLE_MODEL_TYPE = 5,
    STR_MODEL_TYPE = 6,
    WSTR_MODEL_TYPE = 7,
    DATE_MODEL_TYPE = 8,
    DATETIME_MODEL_TYPE = 9,
    TIME_MODEL_TYPE = 10,
    TIMESPAN_MODEL_TYPE = 11,
    GCOOR_MODEL_TYPE = 12,
    PROPERTYLIST_MODEL_TYPE = 13,
    MULTI_MODEL_TYPE = 14,
};

class VIEWER;
class MODEL_ENUMERATOR;

// A class number for GetClassId: 1, 2, 3 ... in the order classes first ask.
int32_t NextModelClassId();
template <class C> int32_t ModelClassId()
{
    static const int32_t id = NextModelClassId();
    return id;
}

// True on the thread that owns the model trees: the UI thread, which is the
// main thread (MainThreadId).
bool IsModelThread();

class MODEL
{
public:
    // Appends the viewer (a viewer added twice is listed twice); with
    // notifyNow, tells it at once, after appending.
    virtual void AddViewer(VIEWER* viewer, bool notifyNow);
    // Removes every occurrence of the viewer.
    virtual void RemoveViewer(VIEWER* viewer);
    // Detaches every viewer still listed, so none is left pointing here.
    virtual ~MODEL();

    // Reports a change of the value; as a rule drops cached conversions and
    // calls NotifyViewers.
    virtual void NotifyChange() = 0;
    // The child of that name and type (GENERIC_MODEL_TYPE: any), or null.
    virtual MODEL* GetModel(ModelType type, NAME_VIEW name) = 0;
    virtual ModelType GetType() const = 0;
    // Whether the value is currently meaningful.
    virtual bool IsValid() = 0;
    virtual void SetValid(bool valid) = 0;
    // A new enumerator over the named children, owned by the caller; null
    // when the class has none.
    virtual MODEL_ENUMERATOR* CreateEnumerator() = 0;
    virtual int32_t GetClassId() const { return ModelClassId<MODEL>(); }

    // Tells every viewer in list order. A viewer removed by an earlier one's
    // notification is skipped; one added meanwhile waits for the next change.
    void NotifyViewers();
    bool HasViewers() const { return !mViewers.empty(); }

    MODEL(const MODEL&) = delete;
    MODEL& operator=(const MODEL&) = delete;

protected:
    MODEL() = default;

private:
    stored_alloc_vector_12n_ptr<VIEWER> mViewers;
};

// A type-name record: a name of at most MaxSize characters, built once.
class TYPE_NAME
{
public:
    static constexpr int32_t MaxSize = 1024;
    // A longer name is reported and cut to MaxSize characters.
    explicit TYPE_NAME(const char* name);

    const char* GetText() const { return mText.get(); }
    int32_t GetLength() const { return mLength; }
    // The same record, or the same text.
    bool operator==(const TYPE_NAME& other) const;

private:
    int32_t mLength = 0;
    std::unique_ptr<char[]> mText;
};

// A weak handle on a viewer: Get answers null once the viewer is destroyed,
// so a delivery queued for later never reaches a viewer that is gone. Made
// and read on the UI thread; copies may travel through other threads.
class VIEWER_REF
{
public:
    VIEWER_REF() = default;
    VIEWER* Get() const { return mLife != nullptr ? *mLife : nullptr; }

private:
    friend class VIEWER;
    explicit VIEWER_REF(std::shared_ptr<VIEWER*> life) : mLife(std::move(life)) {}
    std::shared_ptr<VIEWER*> mLife;
};

class VIEWER
{
public:
    // A viewer must be unregistered when it is destroyed (reported otherwise,
    // and then taken off its model's list so the model keeps no dangling
    // viewer).
    virtual ~VIEWER();

    // Stores the model to watch.
    virtual void SetModel(MODEL* model) = 0;
    virtual MODEL* GetDataModel() = 0;
    // The watched model's type, 0 without one.
    virtual ModelType GetModelType() = 0;
    virtual void OnModelChanged() = 0;

    // SetModel, then Register (which notifies once at once).
    virtual void Attach(MODEL* model);
    // Forgets the model; Model must be null or the watched one (reported
    // otherwise; the viewer still drops its model).
    virtual void Detach(MODEL* Model);
    // Puts the viewer on its model's list and notifies it once.
    virtual void Register();
    // Takes the viewer off its model's list, keeping the model.
    virtual void Unregister();
    // IsValid of the watched model; false (reported) without one.
    virtual bool IsModelValid();
    virtual const TYPE_NAME& GetTypeName() const;
    virtual bool IsOfType(const TYPE_NAME& typeName) const { return typeName == GetTypeName(); }

    bool GetIsRegistered() const { return mModel.get_bit(0); }
    VIEWER_REF GetRef();

    VIEWER(const VIEWER&) = delete;
    VIEWER& operator=(const VIEWER&) = delete;

protected:
    VIEWER() = default;
    void SetIsRegistered(bool on) { mModel.set_bit(0, on); }
    MODEL* GetStoredModel() const { return mModel.get(); }
    void StoreModel(MODEL* model) { mModel.set(model); }

private:
    // The watched model, with the registered flag in bit 0.
    compressed_pointer<MODEL> mModel;
    std::shared_ptr<VIEWER*> mLife;
};

// Watches one model; the form the application's viewers derive from. It
// unregisters itself when destroyed.
class SINGLE_MODEL_VIEWER : public VIEWER
{
public:
    ~SINGLE_MODEL_VIEWER() override;
    // Moves the registration to the new model: a registered viewer is
    // registered (and notified) again on a non-null new model.
    void SetModel(MODEL* model) override;
    MODEL* GetDataModel() override { return GetStoredModel(); }
    ModelType GetModelType() override;
};

// A viewer owned by a model so that a change of the followed model reaches
// the owner's viewers as a change of the owner.
class MODEL_LINK_VIEWER : public VIEWER
{
public:
    explicit MODEL_LINK_VIEWER(MODEL* owner) : mOwner(owner) {}
    ~MODEL_LINK_VIEWER() override;

    // Unregisters from the old model; does not register on the new one.
    void SetModel(MODEL* model) override;
    MODEL* GetDataModel() override { return GetStoredModel(); }
    ModelType GetModelType() override;
    // The owner's NotifyChange.
    void OnModelChanged() override;

    // Follows model (registering, so the owner is told at once); following
    // null tells the owner that the followed value disappeared.
    void Follow(MODEL* model);

private:
    MODEL* mOwner;
};

// Watches a set of models; never notified at once.
class MULTI_MODEL_VIEWER : public VIEWER
{
public:
    MULTI_MODEL_VIEWER() = default;
    ~MULTI_MODEL_VIEWER() override;

    // Not for this viewer: reported.
    void SetModel(MODEL* model) override;
    MODEL* GetDataModel() override;
    ModelType GetModelType() override { return GENERIC_MODEL_TYPE; }

    // Adds the model to the watched set (a registered viewer goes on its list
    // at once), then registers.
    void Attach(MODEL* Model) override;
    // Null: unregisters and forgets every model. Otherwise drops that one.
    void Detach(MODEL* Model) override;
    void Register() override;
    void Unregister() override;
    bool IsModelValid() override { return true; }

    int32_t GetModelCount() const { return int32_t(mModels.size()); }

private:
    // Sorted by address.
    std::vector<MODEL*> mModels;
};

// Walks the named children of a model. The base stands on nothing.
class MODEL_ENUMERATOR
{
public:
    virtual ~MODEL_ENUMERATOR() = default;
    // Whether the enumerator stands on an element.
    virtual bool IsValid() { return false; }
    virtual CSTRING GetName();
    virtual MODEL* GetModel();
    // Advances; whether it still stands on an element.
    virtual bool Next();
};
