/*
 * Gives dialog code access to models by name, tolerating missing models and wrong types. A
 * MODEL_REF resolves its model on construction, and its accessors go through Use, which logs a
 * missing model once, before they test the model's type. Watch creates viewers that the MODEL_REF
 * owns; each change they see is posted to the UI thread, where the current value is read and
 * passed to a delegate.
 */
#include "baselib/datamodel/model_ref.h"

#include <cstring>

#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/isysmodel.h"
#include "baselib/lumcore/module_services.h"

namespace
{

// The type tag must equal the interface's own MODEL_TYPE before the cast is tried, so a null model
// or one of another type gives null.
template <class I> I* As(MODEL* model)
{
    return model != nullptr && model->GetType() == I::MODEL_TYPE ? dynamic_cast<I*>(model) : nullptr;
}

// Widens integer models to double, so a watcher of double also accepts them. Whole numbers beyond
// 2^53 may be rounded.
std::optional<double> ReadDouble(MODEL* model)
{
    if (auto* value = As<DOUBLE_MODEL>(model))
        return value->GetValue();
    if (auto* value = As<INT_MODEL>(model))
        return double(value->GetValue());
    if (auto* value = As<QWORD_MODEL>(model))
        return double(value->GetValue());
    return std::nullopt;
}

std::optional<WSTRING> ReadText(MODEL* model)
{
    if (auto* value = As<WSTR_MODEL>(model))
        return value->GetValue();
    if (auto* value = As<STR_MODEL>(model))
        return ToWSTRING(value->GetValue());
    return std::nullopt;
}

template <class V> std::optional<V> ReadValue(MODEL* model);
template <> std::optional<double> ReadValue<double>(MODEL* model)
{
    return ReadDouble(model);
}
template <> std::optional<WSTRING> ReadValue<WSTRING>(MODEL* model)
{
    return ReadText(model);
}

} // namespace

template <class V>
DIALOG_VIEWER<V>::DIALOG_VIEWER(MODEL* model, DIALOG_DELEGATE<V>* delegate) : mDelegate(delegate)
{
    Attach(model);
}

// Detaches before deleting the delegate it owns, so the viewer is off the model by the time the
// delegate goes.
template <class V> DIALOG_VIEWER<V>::~DIALOG_VIEWER()
{
    Detach(nullptr);
    delete mDelegate;
}

template <class V> void DIALOG_VIEWER<V>::OnModelChanged()
{
    // The value is read at delivery, so a burst of changes shows the last one.
    VIEWER_REF self = GetRef();
    PostUiThreadCall(
        [self]
        {
            if (VIEWER* viewer = self.Get())
                static_cast<DIALOG_VIEWER*>(viewer)->Deliver();
        });
}

template <class V> void DIALOG_VIEWER<V>::Deliver()
{
    MODEL* model = GetDataModel();
    if (model == nullptr || mDelegate == nullptr)
        return;
    // A model whose type cannot be read as V leaves the delegate uncalled.
    if (std::optional<V> value = ReadValue<V>(model))
        mDelegate->Invoke(std::move(*value));
}

// The member bodies live in this source file, so a further value type needs its own instantiation
// here as well as a ReadValue specialization.
template class DIALOG_VIEWER<double>;
template class DIALOG_VIEWER<WSTRING>;

MODEL_REF::MODEL_REF(const char* name, int32_t length)
    : mName(name != nullptr && length > 0 ? CSTRING(name, length) : CSTRING())
{
    if (g_pSysModel != nullptr && name != nullptr && length > 0)
        mModel = g_pSysModel->FindModel(MULTI_MODEL_TYPE, name, length, 0);
}

MODEL_REF::MODEL_REF(MODEL* model) : mModel(model) {}

// Deletes the viewers, which ends their watching, but not the model, which is merely referenced.
MODEL_REF::~MODEL_REF()
{
    for (VIEWER* viewer : mViewers)
        delete viewer;
}

// Logs on the first use of a missing model and stays quiet afterwards. The result can still be
// null, so callers have to check it.
MODEL* MODEL_REF::Use(const char* what)
{
    if (mModel == nullptr && !mReportedMissing)
    {
        mReportedMissing = true;
        DebugLog({"main", 2, __FILE__}, "Model \"%s\" is missing; %s does nothing", mName.c_str(), what);
    }
    return mModel;
}

// The returned reference is never null; a missing child shows up as a reference without a model.
// If "ui" exists but "x" does not, the child is named "ui.x" and logs under that name when first
// used.
std::unique_ptr<MODEL_REF> MODEL_REF::GetChild(const char* name, int32_t length)
{
    MODEL* model = Use("GetChild");
    MODEL* child = model != nullptr && name != nullptr && length > 0
                       ? model->GetModel(GENERIC_MODEL_TYPE, NAME_VIEW(name, length))
                       : nullptr;
    auto reference = std::make_unique<MODEL_REF>(child);
    // The missing parent has been logged; its children say nothing more.
    reference->mReportedMissing = model == nullptr;
    reference->mName = mName;
    reference->mName += ".";
    if (name != nullptr && length > 0)
        reference->mName += CSTRING(name, length);
    return reference;
}

std::optional<int64_t> MODEL_REF::GetInt64()
{
    MODEL* model = Use("GetInt64");
    if (auto* value = As<QWORD_MODEL>(model))
        return value->GetValue();
    if (auto* value = As<INT_MODEL>(model))
        return value->GetValue();
    if (auto* value = As<BOOL_MODEL>(model))
        return value->GetValue() ? 1 : 0;
    return std::nullopt;
}

// Integer models count as true when nonzero. SetBool is stricter and writes to bool models alone.
std::optional<bool> MODEL_REF::GetBool()
{
    MODEL* model = Use("GetBool");
    if (auto* value = As<BOOL_MODEL>(model))
        return value->GetValue();
    if (auto* value = As<INT_MODEL>(model))
        return value->GetValue() != 0;
    if (auto* value = As<QWORD_MODEL>(model))
        return value->GetValue() != 0;
    return std::nullopt;
}

std::optional<WSTRING> MODEL_REF::GetText()
{
    return ReadText(Use("GetText"));
}

bool MODEL_REF::SetBool(bool value)
{
    auto* model = As<BOOL_MODEL>(Use("SetBool"));
    if (model == nullptr)
        return false;
    model->SetValue(value);
    return true;
}

// True means that the call was made; it says nothing about its outcome.
bool MODEL_REF::Call()
{
    MODEL* model = Use("Call");
    auto* call =
        model != nullptr && model->GetType() == CALL_MODEL_TYPE ? dynamic_cast<CALL_MODEL*>(model) : nullptr;
    if (call == nullptr)
        return false;
    EMPTY_CALL_ARGS arguments;
    call->Call(arguments);
    return true;
}

template <class V> bool MODEL_REF::Watch(const char* child, DIALOG_DELEGATE<V>* delegate)
{
    // Takes ownership at once, so the delegate is deleted on the failure path too and the caller
    // must not use it after a false result.
    std::unique_ptr<DIALOG_DELEGATE<V>> owned(delegate);
    std::unique_ptr<MODEL_REF> target = GetChild(child, child != nullptr ? int32_t(std::strlen(child)) : 0);
    MODEL* model = target->Use("Watch");
    if (model == nullptr || owned == nullptr)
        return false;
    // The viewer is kept by this object and not by target, which is destroyed on return.
    mViewers.push_back(new DIALOG_VIEWER<V>(model, owned.release()));
    return true;
}

template bool MODEL_REF::Watch<double>(const char*, DIALOG_DELEGATE<double>*);
template bool MODEL_REF::Watch<WSTRING>(const char*, DIALOG_DELEGATE<WSTRING>*);
