/*
 * Carries changes from models to their viewers and undoes the links when either side goes away. A
 * viewer registers with a model, which lists it and calls its OnModelChanged on each change; a
 * model being destroyed detaches the viewers still listed. The viewer classes watch one model,
 * relay one model's changes to an owner, or watch a set of models. The lists have no lock and
 * belong to the UI thread. Callbacks may add or remove viewers or destroy the model, so the
 * notification loop works on a copy and checks before each call.
 */
#include "baselib/datamodel/model.h"

#include "baselib/thread/native_thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

int32_t NextModelClassId()
{
    // The first id is 1, since the counter is raised before it is returned. Being atomic, it gives
    // concurrent callers different ids.
    static std::atomic<int32_t> counter{0};
    return ++counter;
}

namespace
{
// The notification passes running on this thread, innermost last, so that a
// model destroyed by one of its viewers ends its own pass.
struct NOTIFY_PASS;
thread_local std::vector<NOTIFY_PASS*> tNotifyPasses;

struct NOTIFY_PASS
{
    explicit NOTIFY_PASS(const MODEL* m) : model(m) { tNotifyPasses.push_back(this); }
    // Passes are local objects of nested calls, so they end in reverse order and the last entry is
    // the one to remove.
    ~NOTIFY_PASS() { tNotifyPasses.pop_back(); }
    NOTIFY_PASS(const NOTIFY_PASS&) = delete;
    NOTIFY_PASS& operator=(const NOTIFY_PASS&) = delete;

    const MODEL* model;
    // Cleared by ~MODEL. The pass lives on the stack of NotifyViewers, so it can still be read
    // after the model is gone.
    bool alive = true;
};

// Reports a use off the UI thread; the caller decides what it still does.
bool CheckModelThread()
{
    const bool onModelThread = IsModelThread();
    ASSERT_MSG(onModelThread, "Models and viewers belong to the UI thread");
    return onModelThread;
}
} // namespace

// ---------------------------------------------------------------- MODEL

void MODEL::AddViewer(VIEWER* viewer, bool notifyNow)
{
    CheckModelThread();
    if (viewer == nullptr)
    {
        ASSERT(viewer != nullptr);
        return;
    }
    // Duplicates are not filtered: a viewer added twice is called twice per change, while one
    // RemoveViewer takes out both entries.
    mViewers.push_back(viewer);
    if (notifyNow)
        viewer->OnModelChanged();
}

void MODEL::RemoveViewer(VIEWER* viewer)
{
    CheckModelThread();
    int i = 0;
    while (i < mViewers.size())
    {
        auto it = mViewers.begin() + i;
        // Erasing moves the next entry to position i, so i advances only when nothing was removed.
        if (*it == viewer)
            mViewers.erase(it);
        else
            ++i;
    }
}

MODEL::~MODEL()
{
    // This comes before the early return because a pass may still be running when the list is
    // already empty, for instance after the viewers have removed themselves.
    for (NOTIFY_PASS* pass : tNotifyPasses)
        if (pass->model == this)
            pass->alive = false;
    if (mViewers.empty())
        return;
    CheckModelThread();
    // A viewer's Detach may destroy another viewer of the copy: only those
    // still listed are detached.
    const std::vector<VIEWER*> viewers(mViewers.begin(), mViewers.end());
    for (VIEWER* viewer : viewers)
        if (std::find(mViewers.begin(), mViewers.end(), viewer) != mViewers.end())
            viewer->Detach(this);
    mViewers.clear();
}

void MODEL::NotifyViewers()
{
    const int n = mViewers.size();
    if (n == 0)
        return;
    if (!CheckModelThread())
        return;
    // A single viewer needs no copy and no pass: nothing of the model is touched after the call,
    // so the viewer may destroy it.
    if (n == 1)
    {
        mViewers.at(0)->OnModelChanged();
        return;
    }
    std::vector<VIEWER*> snapshot;
    snapshot.reserve(size_t(n));
    snapshot.assign(mViewers.begin(), mViewers.end());
    NOTIFY_PASS pass{this};
    for (VIEWER* viewer : snapshot)
    {
        // A viewer may destroy the model: the pass ends without touching it.
        if (!pass.alive)
            return;
        // A viewer earlier in the pass may have removed or destroyed this one, so it is looked up
        // by address before it is called. Viewers added meanwhile are not in the copy and wait for
        // the next change.
        if (std::find(mViewers.begin(), mViewers.end(), viewer) != mViewers.end())
            viewer->OnModelChanged();
    }
}

// ---------------------------------------------------------------- TYPE_NAME

TYPE_NAME::TYPE_NAME(const char* name)
{
    const size_t StrLen = name != nullptr ? std::strlen(name) : 0;
    ASSERT(StrLen <= MaxSize);
    // A name longer than MaxSize is cut after the assertion; the extra byte allocated below holds
    // the terminator.
    mLength = int32_t(std::min(StrLen, size_t(MaxSize)));
    mText = std::make_unique<char[]>(size_t(mLength) + 1);
    if (mLength > 0)
        std::memcpy(mText.get(), name, size_t(mLength));
    mText[size_t(mLength)] = '\0';
}

bool TYPE_NAME::operator==(const TYPE_NAME& other) const
{
    if (this == &other || mText.get() == other.mText.get())
        return true;
    return mLength == other.mLength && std::memcmp(mText.get(), other.mText.get(), size_t(mLength)) == 0;
}

// ---------------------------------------------------------------- VIEWER

VIEWER::~VIEWER()
{
    // The viewer classes below unregister in their own destructors. One still registered here is
    // taken off the model's list, which would otherwise keep a dangling pointer.
    if (GetIsRegistered())
    {
        ASSERT(!this->GetIsRegistered());
        if (MODEL* model = GetStoredModel())
            model->RemoveViewer(this);
    }
    // The references from GetRef share this cell, and clearing it shows them that the viewer is
    // gone.
    if (mLife != nullptr)
        *mLife = nullptr;
}

void VIEWER::Attach(MODEL* model)
{
    SetModel(model);
    Register();
}

void VIEWER::Detach(MODEL* Model)
{
    ASSERT(Model == 0 || GetDataModel() == Model);
    SetModel(nullptr);
}

void VIEWER::Register()
{
    if (GetIsRegistered())
        return;
    MODEL* model = GetDataModel();
    if (model == nullptr)
        return;
    // The flag is set first because AddViewer calls OnModelChanged at once, and the viewer may
    // check or change its registration there.
    SetIsRegistered(true);
    model->AddViewer(this, true);
}

void VIEWER::Unregister()
{
    MODEL* model = GetDataModel();
    if (GetIsRegistered() && model != nullptr)
    {
        SetIsRegistered(false);
        model->RemoveViewer(this);
    }
}

bool VIEWER::IsModelValid()
{
    MODEL* Model = GetDataModel();
    if (Model == nullptr)
    {
        ASSERT(Model);
        return false;
    }
    return Model->IsValid();
}

const TYPE_NAME& VIEWER::GetTypeName() const
{
    static const TYPE_NAME name("VIEWER");
    return name;
}

VIEWER_REF VIEWER::GetRef()
{
    if (mLife == nullptr)
        mLife = std::make_shared<VIEWER*>(this);
    return VIEWER_REF(mLife);
}

// ---------------------------------------------------------------- SINGLE_MODEL_VIEWER

SINGLE_MODEL_VIEWER::~SINGLE_MODEL_VIEWER()
{
    SINGLE_MODEL_VIEWER::SetModel(nullptr);
}

void SINGLE_MODEL_VIEWER::SetModel(MODEL* model)
{
    // Remembered because Unregister clears it: a registered viewer moves on to the new model, an
    // unregistered one stays so. Passing null ends the registration, and a later SetModel does not
    // bring it back.
    const bool wasRegistered = GetIsRegistered();
    if (GetStoredModel() != nullptr)
        Unregister();
    StoreModel(model);
    if (wasRegistered && model != nullptr)
        Register();
}

ModelType SINGLE_MODEL_VIEWER::GetModelType()
{
    MODEL* model = GetStoredModel();
    return model != nullptr ? model->GetType() : GENERIC_MODEL_TYPE;
}

// ---------------------------------------------------------------- MODEL_LINK_VIEWER

MODEL_LINK_VIEWER::~MODEL_LINK_VIEWER()
{
    MODEL_LINK_VIEWER::SetModel(nullptr);
}

void MODEL_LINK_VIEWER::SetModel(MODEL* model)
{
    // Unlike in SINGLE_MODEL_VIEWER, registration does not carry over to the new model; Follow and
    // Attach register afterwards.
    if (model == GetStoredModel())
        return;
    if (GetStoredModel() != nullptr)
        Unregister();
    StoreModel(model);
}

ModelType MODEL_LINK_VIEWER::GetModelType()
{
    MODEL* model = GetStoredModel();
    return model != nullptr ? model->GetType() : GENERIC_MODEL_TYPE;
}

void MODEL_LINK_VIEWER::OnModelChanged()
{
    if (mOwner != nullptr)
        mOwner->NotifyChange();
}

void MODEL_LINK_VIEWER::Follow(MODEL* model)
{
    // This also ends a loop: registering below notifies the owner, whose NotifyChange may call
    // Follow again with the same model.
    if (model == GetStoredModel())
        return;
    SetModel(model);
    // Register calls OnModelChanged at once and so tells the owner; without a model nothing would,
    // hence the direct call.
    if (model != nullptr)
        Register();
    else if (mOwner != nullptr)
        mOwner->NotifyChange();
}

// ---------------------------------------------------------------- MULTI_MODEL_VIEWER

MULTI_MODEL_VIEWER::~MULTI_MODEL_VIEWER()
{
    MULTI_MODEL_VIEWER::Unregister();
    mModels.clear();
}

void MULTI_MODEL_VIEWER::SetModel(MODEL*)
{
    ASSERT_MSG(false, "Not implemented");
}

MODEL* MULTI_MODEL_VIEWER::GetDataModel()
{
    ASSERT_MSG(false, "Not implemented");
    return nullptr;
}

void MULTI_MODEL_VIEWER::Attach(MODEL* Model)
{
    if (Model == nullptr)
    {
        ASSERT(Model);
        return;
    }
    // mModels is kept sorted by address, so a binary search finds a model and each is held once.
    const auto at = std::lower_bound(mModels.begin(), mModels.end(), Model);
    if (at == mModels.end() || *at != Model)
    {
        mModels.insert(at, Model);
        if (GetIsRegistered())
            Model->AddViewer(this, false);
    }
    // On the first attach Register adds this viewer to the whole set, the new model included;
    // adding it above as well would list it twice.
    if (!GetIsRegistered())
        Register();
}

void MULTI_MODEL_VIEWER::Detach(MODEL* Model)
{
    if (Model == nullptr)
    {
        Unregister();
        mModels.clear();
        return;
    }
    auto ModelIt = std::lower_bound(mModels.begin(), mModels.end(), Model);
    // lower_bound may stop at a different, higher model, which counts as not found.
    if (ModelIt != mModels.end() && *ModelIt != Model)
        ModelIt = mModels.end();
    if (ModelIt == mModels.end())
    {
        ASSERT(ModelIt != mModels.end());
        return;
    }
    mModels.erase(ModelIt);
    if (GetIsRegistered())
        Model->RemoveViewer(this);
}

void MULTI_MODEL_VIEWER::Register()
{
    if (GetIsRegistered())
        return;
    // Unlike VIEWER::Register, this makes no immediate callback.
    for (MODEL* model : mModels)
        model->AddViewer(this, false);
    SetIsRegistered(true);
}

void MULTI_MODEL_VIEWER::Unregister()
{
    if (!GetIsRegistered())
        return;
    for (MODEL* model : mModels)
        model->RemoveViewer(this);
    SetIsRegistered(false);
}

// ---------------------------------------------------------------- MODEL_ENUMERATOR

CSTRING MODEL_ENUMERATOR::GetName()
{
    ASSERT(0);
    return CSTRING();
}

MODEL* MODEL_ENUMERATOR::GetModel()
{
    ASSERT(0);
    return nullptr;
}

bool MODEL_ENUMERATOR::Next()
{
    ASSERT(0);
    return false;
}

bool IsModelThread()
{
    return NATIVE_THREAD::IsInMainThread();
}
