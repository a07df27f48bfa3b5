/*
 * Opens the transfer popup modally for one run; the controller gets the run's data before DoModal
 * starts it.
 */
#include "pages/transfer/transfer_progress_dlg.h"

#include "pages/transfer/transfer_progress_control.h"

int RunTransferProgress(TRANSFER_RUN& run)
{
    CTransferProgressDlg dialog;
    auto* control = new TransferProgressControl(dialog.GetView()); // the view owns it
    control->SetData(run.selection, run.extraItems, run.locations);
    return int(dialog.DoModal());
}
