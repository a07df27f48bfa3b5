// MODEL_REF: the program's handle of a model of the system model, found by
// name; it reads and writes the model's value, calls it, and attaches dialog
// viewers that hand each change to a dialog member on the UI thread.
//
// A name the system model does not know (or no system model at all) gives a
// reference without a model: its reads answer no value, its writes and calls
// do nothing, no viewer is made, and the first such use is logged once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/callbacks/member_functor.h"
#include "baselib/datamodel/model.h"

// A viewer that delivers its model's value (a double or a WSTRING) to a
// dialog member: every change posts a delivery to the UI thread, which reads
// the value current then. A delivery still queued when the viewer goes is dropped.
template <class V> class DIALOG_VIEWER final : public SINGLE_MODEL_VIEWER
{
public:
    // Takes the delegate over and attaches to model (which delivers once).
    DIALOG_VIEWER(MODEL* model, DIALOG_DELEGATE<V>* delegate);
    ~DIALOG_VIEWER() override;

    void OnModelChanged() override;
    // On the UI thread: the model's value to the delegate; nothing without
    // model, delegate or a value of that type.
    void Deliver();

private:
    DIALOG_DELEGATE<V>* mDelegate;
};

using DOUBLE_DIALOG_VIEWER = DIALOG_VIEWER<double>;
using TEXT_DIALOG_VIEWER = DIALOG_VIEWER<WSTRING>;

class MODEL_REF
{
public:
    // The system model's multi model of that name.
    MODEL_REF(const char* name, int32_t length);
    explicit MODEL_REF(MODEL* model);
    // Deletes the viewers this reference made.
    ~MODEL_REF();
    MODEL_REF(const MODEL_REF&) = delete;
    MODEL_REF& operator=(const MODEL_REF&) = delete;

    // A reference to the child of that name (any type).
    std::unique_ptr<MODEL_REF> GetChild(const char* name, int32_t length);

    // The value: an integer, bool or 64-bit model gives a 64-bit integer, a
    // bool model or a non-zero integer true, a text model its text.
    std::optional<int64_t> GetInt64();
    std::optional<bool> GetBool();
    std::optional<WSTRING> GetText();
    // False when there is no bool model to set.
    bool SetBool(bool value);
    // Calls a call model without arguments; false when there is none.
    bool Call();

    // A dialog viewer on the named child; false (and no viewer) without it.
    template <class D, class B> bool WatchDouble(const char* child, D* dialog, void (B::*member)(double))
    {
        return Watch<double>(child, MakeDialogDelegate<double>(dialog, member));
    }
    template <class D, class B> bool WatchText(const char* child, D* dialog, void (B::*member)(WSTRING))
    {
        return Watch<WSTRING>(child, MakeDialogDelegate<WSTRING>(dialog, member));
    }

    MODEL* GetModel() const { return mModel; }
    size_t GetViewerCount() const { return mViewers.size(); }

private:
    template <class V> bool Watch(const char* child, DIALOG_DELEGATE<V>* delegate);
    // The model, or null after logging (once per reference) that it is missing.
    MODEL* Use(const char* what);

    MODEL* mModel = nullptr;
    CSTRING mName;
    bool mReportedMissing = false;
    std::list<VIEWER*> mViewers;
};
