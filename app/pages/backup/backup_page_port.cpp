/*
 * Connects the backup page to the rest of the program, so that the controller does not touch
 * globals or singletons itself. Backup and restore work goes to the backup manager, message boxes
 * and the remembered connected flag to the main application control, and wizards to the popup
 * launcher. The last two are global pointers tested before use, and without them the calls give an
 * empty, false or zero result or do nothing. The port itself stores nothing.
 */
#include "pages/backup/backup_page_port.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "win32/utf8.h"

namespace
{

CBackupManager& Manager()
{
    // The instance is dereferenced at once, so GetInstance must not return null when a manager
    // call is made.
    return *CBackupManager::GetInstance();
}

} // namespace

std::u16string BACKUP_PAGE_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    // A missing translation falls back to the key, which is readable text. The lookup by id below
    // has no such text to fall back on and gives an empty string.
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string BACKUP_PAGE_PORT::TranslateResource(uint32_t id)
{
    const char16_t* text = CMainAppControl::TranslateTextById(id);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

namespace
{

std::u16string FormatLocal(const std::tm& tm, const char* format)
{
    std::ostringstream out;
    try
    {
        // std::locale("") throws when the environment names a locale that is not installed. The
        // stream then keeps the locale it was made with, so a date is still produced.
        out.imbue(std::locale(""));
    }
    catch (const std::exception&)
    {
        // No usable user locale: the classic one.
    }
    out << std::put_time(&tm, format);
    const std::string text = out.str();
    return utf::ToUtf16(text.data(), text.size());
}

} // namespace

std::u16string BACKUP_PAGE_PORT::FormatNow24()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, so no other thread can overwrite it as with the
    // static buffer of localtime.
    localtime_r(&now, &tm);
    return FormatLocal(tm, "%A, %e %B %Y %H:%M");
}

std::u16string BACKUP_PAGE_PORT::GetStatusText(const ZEVSTATUS& status)
{
    return CMainAppControl::GetStatusString(status);
}

bool BACKUP_PAGE_PORT::StartBackup(const std::u16string& name)
{
    return Manager().StartBackup(name);
}

bool BACKUP_PAGE_PORT::HasBackupNamed(const std::u16string& name)
{
    return Manager().FindBackup(name) != nullptr;
}

std::u16string BACKUP_PAGE_PORT::FormatRecordTime(const SYSTEMTIME& time)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so year 2024 and month 3 are stored as 124
    // and 2. The day of the week needs no shift, as both structs count from Sunday as 0.
    tm.tm_year = int(time.wYear) - 1900;
    tm.tm_mon = int(time.wMonth) - 1;
    tm.tm_mday = time.wDay;
    tm.tm_hour = time.wHour;
    tm.tm_min = time.wMinute;
    // put_time prints the weekday from this field and does not work it out from the date, so
    // leaving it out would print Sunday for each record.
    tm.tm_wday = time.wDayOfWeek;
    return FormatLocal(tm, "%A, %e %B %Y %H:%M");
}

std::u16string BACKUP_PAGE_PORT::GetRecordDeviceName(const BACKUP_RECORD& record)
{
    char16_t buffer[BACKUP_RECORD::TEXT_UNITS] = {};
    if (!record.GetDeviceName(buffer, BACKUP_RECORD::TEXT_UNITS))
        return std::u16string();
    return buffer;
}

bool BACKUP_PAGE_PORT::GetDeviceConnected()
{
    // This is the shell's remembered flag, changed through SetDeviceConnected; IsDeviceConnected
    // below asks the back end instead, and the two can differ until an event is handled.
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
}

void BACKUP_PAGE_PORT::SetDeviceConnected(bool connected)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetDeviceConnected(connected);
}

std::u16string BACKUP_PAGE_PORT::GetConnectedDeviceName()
{
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetConnectedDeviceName() : std::u16string();
}

int BACKUP_PAGE_PORT::ShowMessage(int severity, const std::u16string& caption, const std::u16string& text)
{
    // The boxes belong to the document-level controller; none without it.
    if (g_pMainAppControl == nullptr)
        return 0;
    // The numbers are those of the page controller's SEVERITY; 0 and any unlisted value give the
    // information box.
    switch (severity)
    {
    case 1:
        return CMainAppControl::ShowWarningMessage(caption, text);
    case 2:
        return CMainAppControl::ShowErrorMessage(caption, text);
    default:
        return CMainAppControl::ShowInfoMessage(caption, text);
    }
}

int BACKUP_PAGE_PORT::ShowQuestion(const std::u16string& caption, const std::u16string& text)
{
    // The 0 given without a main application control differs from the Yes answer, 4, so callers
    // take it as a refusal.
    return g_pMainAppControl != nullptr ? CMainAppControl::ShowQuestionMessage(caption, text) : 0;
}

void BACKUP_PAGE_PORT::ShowBackupWizard(int mode)
{
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->ShowPopupBackupWizard(mode);
}

void BACKUP_PAGE_PORT::ShowCleanRestore(const BACKUP_RECORD_PTR& record)
{
    // The launcher gets a plain pointer, and this call passes no share of ownership with it.
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->ShowCleanRestore(record.get());
}

bool BACKUP_PAGE_PORT::IsDeviceConnected()
{
    return ZEVR_IsDeviceConnected() != 0;
}

bool BACKUP_PAGE_PORT::IsDeviceScanCompleted()
{
    return ZEVR_IsDeviceScanCompleted();
}

std::u16string BACKUP_PAGE_PORT::GetBackupDir()
{
    return ZEVR_GetBackupDir();
}

void BACKUP_PAGE_PORT::ReloadAllRecords()
{
    Manager().ReloadAllRecords();
}

void BACKUP_PAGE_PORT::GetBackups(std::vector<BACKUP_RECORD_PTR>& out)
{
    Manager().GetBackups(out);
}

bool BACKUP_PAGE_PORT::HasNoBackups()
{
    return Manager().HasNoBackups();
}

bool BACKUP_PAGE_PORT::IsBackupRunning()
{
    return Manager().IsBackupRunning();
}

bool BACKUP_PAGE_PORT::IsRestoreRunning()
{
    return Manager().IsRestoreRunning();
}

bool BACKUP_PAGE_PORT::IsReconnectingDevice()
{
    return Manager().IsReconnectingDevice();
}

bool BACKUP_PAGE_PORT::CheckBackupSpace()
{
    return Manager().CheckBackupSpace();
}

bool BACKUP_PAGE_PORT::BackupExists(const std::u16string& name, const std::u16string& folder)
{
    return Manager().BackupExists(name, folder);
}

void BACKUP_PAGE_PORT::RemoveRecord(const BACKUP_RECORD_PTR& record)
{
    Manager().RemoveRecord(record);
}

bool BACKUP_PAGE_PORT::Stop(bool deleteData)
{
    return Manager().Stop(deleteData);
}

bool BACKUP_PAGE_PORT::DeleteBackup(const std::u16string& name)
{
    return Manager().DeleteBackup(name);
}

void BACKUP_PAGE_PORT::StartRestore(const std::u16string& name)
{
    Manager().StartRestore(name);
}

BACKUP_RECORD_PTR BACKUP_PAGE_PORT::GetCurrentRecord()
{
    return Manager().GetCurrentRecord();
}

int64_t BACKUP_PAGE_PORT::GetProgressTotal()
{
    return Manager().GetProgressTotal();
}

int64_t BACKUP_PAGE_PORT::GetProgressDone()
{
    return Manager().GetProgressDone();
}

BACKUP_PAGE_PORT& BACKUP_PAGE_PORT::Default()
{
    // The port is built on the first call, which the language makes safe across threads, and
    // callers may keep its address, as the controller does.
    static BACKUP_PAGE_PORT port;
    return port;
}
