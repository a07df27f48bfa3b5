// CTransferProgressDlg: the transfer progress popup, the framework's progress
// popup driven by TransferProgressControl; RunTransferProgress runs it
// modally over the transfer page's run (what the launcher's
// ShowTransferProgress runs).
#pragma once

#include "pages/framework/progress_dialog.h"
#include "pages/transfer/transfer_item.h"

class CTransferProgressDlg : public CMyProgressDlg
{
public:
    // No caption of its own: the title reads "Transfering".
    CTransferProgressDlg() : CMyProgressDlg(3, nullptr) {}
};

// The popup's result: 1 after OK.
int RunTransferProgress(TRANSFER_RUN& run);
