// The transfer progress popup on windows: an object under way with its file
// and bar, then the end with OK offered; saved as PNGs.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include "../pages_windows/program_fixture.h"
#include "backend/install_records.h"
#include "backend/zevr_events.h"
#include "pages/transfer/transfer_progress_control.h"
#include "pages/transfer/transfer_progress_dlg.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// Keeps the object's completion until the test lets it finish.
class HELD_BACKEND final : public TRANSFER_PROGRESS_PORT
{
public:
    // Plays a transfer that has started but not ended: it keeps the completion, reports one
    // progress event and returns success at once. The popup therefore stays in its running state
    // until Finish is called.
    ZEVSTATUS SaveObject(uint32_t handle, const char16_t*, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        held = completion;
        DATA_PROGRESS progress;
        progress.id = handle;
        progress.status = ZEVSTATUS_TRANSFER_SUCCESS;
        // 600 of 1000 KiB, so the object is 60 percent done.
        progress.curr_completed = UINT64_PAIR::From(600 * 1024);
        progress.itemTotal = UINT64_PAIR::From(1000 * 1024);
        progress.SetFileName(u"maps/western_europe.map");
        ZEVR_FireEvent(reinterpret_cast<const void*>(uintptr_t(handle)), ZEV_EVENT_TRANSFER_OBJECT_STATUS,
                       reinterpret_cast<intptr_t>(&progress), nullptr);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    ZEVSTATUS CloseObject(uint32_t) override { return ZEVSTATUS_SYSTEM_SUCCESS; }
    // Needs a SaveObject call before it, as there is no completion to invoke otherwise. The
    // completion is deleted after its one call and the pointer cleared, so it is not used again.
    void Finish()
    {
        held->Invoke(ZEVSTATUS_TRANSFER_SUCCESS, 1, 0);
        delete held;
        held = nullptr;
    }
    ZEV_COMPLETION_FUNCTOR* held = nullptr;
};

class TransferProgressPopup : public SkinnedSuite
{
};

// A control that does not exist counts as disabled.
bool Enabled(CWnd& popup, int id)
{
    CWnd* item = popup.GetDlgItem(id);
    return item != nullptr && item->IsWindowEnabled();
}

} // namespace

TEST_F(TransferProgressPopup, ShowsTheObjectUnderWayThenOffersOk)
{
    // Declared before the popup, like the selection and the extras, so all of them are destroyed
    // after it.
    HELD_BACKEND backend;
    TRANSFER_SELECTION selection;
    TRANSFER_ITEM item;
    item.handle = 1;
    selection.push_back({0, item});
    std::vector<TRANSFER_ITEM> extras;
    const int locations[2] = {TRANSFER_DEVICE, TRANSFER_PC};

    CTransferProgressDlg popup;
    auto* control = new TransferProgressControl(popup.GetView(), &backend); // the view owns it
    control->SetData(&selection, &extras, locations);
    std::string during, after;
    // Both start with the opposite of the expected value, so the test fails if the timers never
    // fire.
    bool okDuring = true, okAfter = false;
    // DoModal blocks below, so the checks run from timers inside its loop. The second timer is
    // started only after the completion, to give the popup time to show the end.
    QTimer::singleShot(
        500,
        [&]
        {
            Drain();
            okDuring = Enabled(popup, IDOK);
            during = ui_test::RenderWindowToPng(popup, "transfer_progress");
            // Comes after the first picture, which must show the object still under way.
            backend.Finish();
            QTimer::singleShot(
                500,
                [&]
                {
                    Drain();
                    okAfter = Enabled(popup, IDOK);
                    after = ui_test::RenderWindowToPng(popup, "transfer_progress_done");
                    // Ends the modal loop; without the click DoModal would not return.
                    qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(popup.GetDlgItem(IDOK)))->click();
                });
        });
    EXPECT_EQ(popup.DoModal(), 1);
    EXPECT_FALSE(okDuring);
    EXPECT_TRUE(okAfter);
    EXPECT_FALSE(during.empty());
    EXPECT_FALSE(after.empty());
}
