// The transfer progress popup, run modally by CPopupLauncher::ShowTransferProgress
// with the transfer page's run; its result. The transfer page sets it at
// start; without it the launcher shows its not-available popup.
#pragma once

#include <functional>

struct TRANSFER_RUN;

void SetTransferProgressPopup(std::function<int(TRANSFER_RUN&)> popup);
std::function<int(TRANSFER_RUN&)> GetTransferProgressPopup();
