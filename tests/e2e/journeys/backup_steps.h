// The backup page's looks and clicks the backup journeys share.
#pragma once

#include <string>

#include "journey.h"

class CBackupView;
class CBCGPGridRow;
class CButtonItem;

namespace e2e_backup
{

// --- looking (UI thread) ------------------------------------------------------

// The backup page when it is the main window's view; null otherwise.
CBackupView* ShownPage();
// The list's row of the backup of that name, or null.
CBCGPGridRow* RowOf(CBackupView& page, const std::u16string& name);
// The status column of the backup of that name; empty when it is not listed.
std::u16string StatusOf(const std::u16string& name);
// No backup, restore or reconnect after a restore running.
bool Idle();
// The button cell with that caption in the row of the backup of that name, or null.
CButtonItem* RowButton(const std::u16string& name, const std::u16string& caption);

// --- steps (the journey's thread) -------------------------------------------------

// A click in the middle of that button cell of the list.
void ClickRowButton(e2e::Journey& j, const std::u16string& name, const std::u16string& caption);
// The device connected with its questions answered, and the backup page shown.
void OpenBackupPage(e2e::Journey& j);
// A backup of that name made through the wizard from the shown page, listed as complete.
void MakeBackup(e2e::Journey& j, const std::u16string& name);

} // namespace e2e_backup
