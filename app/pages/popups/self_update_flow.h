// What the self-update popup does with the program-update model: one grid row
// for the package, the start step (pre-caching held off while the download is
// started, then restored), the progress and the status message to the
// popup's results: 1 download complete, 2 download error, 0 stopped by Close.
// The popup has no controller of its own; its view owns this flow and binds
// the model's viewers to it. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "baselib/datamodel/model_ref.h"

class IView;

// A list row of three texts (name, description, size) and its row data.
struct TEXT_LIST_ROW
{
    std::u16string texts[3];
    int data = 0;
};

class SELF_UPDATE_FLOW
{
public:
    static constexpr int kListId = 1064;
    static constexpr int kCloseId = 1051;

    // The models "pellora.selfupdate" and "pellora.precaching" of the system model.
    explicit SELF_UPDATE_FLOW(IView* view);
    SELF_UPDATE_FLOW(IView* view, std::unique_ptr<MODEL_REF> update, std::unique_ptr<MODEL_REF> precaching);

    // Binds the progress and status handlers (each delivers once at once).
    void Watch();
    // The package row: name, "Self update", the formatted download size.
    void FillList();
    void StartStep();
    void OnProgress(double value);
    void OnStatus(WSTRING message);
    void OnClose();

    bool HasEnded() const { return mEnded; }
    MODEL_REF& GetUpdateModel() { return *mUpdate; }

private:
    void CallChild(MODEL_REF& model, const char* name);
    void End(int result);

    IView* mView;
    std::unique_ptr<MODEL_REF> mUpdate;
    std::unique_ptr<MODEL_REF> mPrecaching;
    bool mEnded = false;
};
