/*
 * Keeps a value that can be bound to a model, offered as a model itself and watched by a callback.
 * These extras sit in an EXTENSION record, found through a global map by the variable's address,
 * so a variable without them needs only a flag in its content. Changed passes a new value on in a
 * fixed order: bound model, value model, callback. UpdateFromModel works in the opposite direction
 * and sets FLAG_UPDATING to keep the value from being written back to where it came from.
 */
#include "baselib/object_system/variable.h"

#include "baselib/flatmap.h"
#include "baselib/object_system/report.h"
#include "baselib/object_system/tuple.h"
#include "baselib/object_system/value_model.h"

// Owns the binding and the value model and holds a reference to the callback. RemoveExtension is
// the place that deletes it, after the map entry and the flag are gone.
struct VARIABLE::EXTENSION
{
    VARIABLE_BINDING* binding = nullptr;
    OBJECT_REF callback;
    VALUE_MODEL* valueModel = nullptr;

    bool IsEmpty() const { return binding == nullptr && !callback && valueModel == nullptr; }
    ~EXTENSION()
    {
        delete valueModel;
        delete binding;
    }
};

namespace
{
// Variable (as a number) to its record; made with the first record, deleted
// with the last.
using EXTENSION_MAP = FLATMAP<uintptr_t, void*>;
EXTENSION_MAP* gExtensions = nullptr;
} // namespace

VARIABLE::VARIABLE() : OBJECT(KIND_VARIABLE), mContent(this) {}

VARIABLE::~VARIABLE()
{
    // The map is keyed by address, so a record left behind would be found by the next variable
    // created at the same place.
    RemoveExtension();
}

VARIABLE::EXTENSION* VARIABLE::FindExtension() const
{
    if (gExtensions == nullptr)
        return nullptr;
    const auto it = gExtensions->find(uintptr_t(this));
    return it != gExtensions->end() ? static_cast<EXTENSION*>(it->second) : nullptr;
}

VARIABLE::EXTENSION* VARIABLE::MakeExtension()
{
    if (EXTENSION* ext = FindExtension())
        return ext;
    if (gExtensions == nullptr)
        gExtensions = new EXTENSION_MAP();
    EXTENSION* ext = new EXTENSION();
    (*gExtensions)[uintptr_t(this)] = ext;
    // Mirrors the existence of the record, which lets Changed leave early without searching the
    // map.
    mContent.SetExtensionFlag(true);
    return ext;
}

bool VARIABLE::HasExtension() const
{
    return FindExtension() != nullptr;
}

void VARIABLE::RemoveExtension()
{
    EXTENSION* ext = FindExtension();
    if (ext == nullptr)
        return;
    // Out of the registry first: whatever the record's contents do while
    // they go must not find it.
    gExtensions->erase(gExtensions->find(uintptr_t(this)));
    mContent.SetExtensionFlag(false);
    if (gExtensions->size() == 0)
    {
        delete gExtensions;
        gExtensions = nullptr;
    }
    delete ext;
}

void VARIABLE::RemoveIfEmpty()
{
    EXTENSION* ext = FindExtension();
    if (ext != nullptr && ext->IsEmpty())
        RemoveExtension();
}

bool VARIABLE::GetProperty(TOKEN key, VALUE* out)
{
    if (key != TOKENS::value && key != TOKENS::VALUE)
        return false;
    // With a null out the call only answers whether the property exists.
    if (out != nullptr)
        out->assign(mContent);
    return true;
}

bool VARIABLE::SetProperty(TOKEN key, const VALUE& value)
{
    if (key != TOKENS::value && key != TOKENS::VALUE)
        return OBJECT::SetProperty(key, value);
    mContent.assign(value);
    return true;
}

int VARIABLE::Call(TOKEN method, FRAME& frame)
{
    if (method != TOKENS::SET && method != TOKENS::__assign)
        return OBJECT::Call(method, frame);
    if (frame.NumParams != 1)
        ASSERT_MSG(frame.NumParams == 1, "Variable forced set has gone, rewise whether it is really needed");
    // Extra arguments are ignored and the first one is assigned; without arguments the content
    // stays as it is.
    if (frame.NumParams >= 1)
    {
        const VALUE argument(frame.Arg(0)); // the stack may move while we assign
        mContent.assign(argument);
    }
    return 0;
}

void VARIABLE::Changed()
{
    if (!mContent.HasExtensionFlag())
        return;
    EXTENSION* ext = FindExtension();
    if (ext == nullptr)
        return;
    if (ext->binding != nullptr && !HasFlag(FLAG_UPDATING))
        if (MODEL* model = ext->binding->GetBoundModel())
            mContent.writeToModel(model, HasFlag(FLAG_INVERT_BOOL));
    // Cleared before viewers and callback run, so that a further change they make is written to
    // the bound model again.
    SetFlag(FLAG_UPDATING, false);

    // Writing to the model can run other code that removes the record, so the earlier pointer may
    // be dead and is looked up again. The same holds after the value model has notified its
    // viewers.
    ext = FindExtension();
    if (ext == nullptr)
    {
        OBJSYS_REPORT("(\"ext!=NULL\", false)");
        return;
    }
    if (ext->valueModel != nullptr)
        ext->valueModel->NotifyChange();

    ext = FindExtension();
    if (ext == nullptr)
    {
        OBJSYS_REPORT("(\"ext==NULL\", false)");
        return;
    }
    // The flag keeps a callback that assigns to this variable from calling itself without end; the
    // bound model and the viewers still get such a change.
    if (HasFlag(FLAG_IN_CALLBACK) || !ext->callback)
        return;
    // Held here too: the callback may replace itself while it runs.
    const OBJECT_REF callback = ext->callback;
    VALUE_STACK stack;
    stack.PushObject(this);
    SetFlag(FLAG_IN_CALLBACK, true);
    callback.get()->CallAsFunction(stack, 0);
    SetFlag(FLAG_IN_CALLBACK, false);
}

VALUE_MODEL* VARIABLE::GetValueModel()
{
    // Once made, the value model keeps the record from being empty, so neither Unbind nor clearing
    // the callback removes it.
    EXTENSION* ext = MakeExtension();
    if (ext->valueModel == nullptr)
        ext->valueModel = new VALUE_MODEL(&mContent);
    return ext->valueModel;
}

void VARIABLE::UpdateFromModel(MODEL* model)
{
    if (model == nullptr)
        return;
    SetFlag(FLAG_UPDATING, true);
    // readFromModel takes a single flag whose meaning depends on the type: inversion for a bool, a
    // change of text width for strings.
    const bool flag =
        model->GetType() == BOOL_MODEL_TYPE ? HasFlag(FLAG_INVERT_BOOL) : HasFlag(FLAG_CONVERT_WIDTH);
    mContent.readFromModel(model, flag);
    // Changed clears the flag too; doing it here covers a read that led to no such call, which
    // would otherwise hold back the next write to the model.
    SetFlag(FLAG_UPDATING, false);
}

void VARIABLE::Unbind()
{
    SetFlag(FLAG_CONVERT_WIDTH, false);
    EXTENSION* ext = FindExtension();
    if (ext == nullptr)
        return;
    VARIABLE_BINDING* binding = ext->binding;
    // Detached before it is deleted, so that code run by its destructor finds no binding here.
    ext->binding = nullptr;
    delete binding;
    RemoveIfEmpty();
}

void VARIABLE::SetBinding(VARIABLE_BINDING* binding)
{
    if (binding == nullptr)
    {
        Unbind();
        return;
    }
    EXTENSION* ext = MakeExtension();
    // The variable takes ownership, so setting the same binding twice must stop here, or the one
    // just stored would be deleted below.
    if (ext->binding == binding)
        return;
    VARIABLE_BINDING* old = ext->binding;
    ext->binding = binding;
    delete old;
}

void VARIABLE::SetChangeCallback(OBJECT* callback)
{
    if (callback == nullptr)
    {
        if (EXTENSION* ext = FindExtension())
        {
            // Dropping the callback may have been the last use of the record, hence the check that
            // follows.
            ext->callback = OBJECT_REF();
            RemoveIfEmpty();
        }
        return;
    }
    MakeExtension()->callback = OBJECT_REF(callback);
}
