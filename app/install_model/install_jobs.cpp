// The install model's jobs: preparing, collecting and region preparation on
// background jobs, the one-at-a-time space calculation, the delete-mode
// decision, and the start, stop and pause of the install.
#include <chrono>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ivariant_server.h"
#include "baselib/records/rkvariant.h"
#include "install_model/background_jobs.h"
#include "install_model/idevice_softwares.h"
#include "install_model/install_data.h"
#include "shell/main_app_control.h"

namespace
{

// A switch of the configuration, written as true/false or as 0/1: the
// shipped store writes its module switches as numbers, and a hidden transfer
// button makes every removal a deletion.
bool ConfigSwitch(const char* section, const char* key, bool def)
{
    RkVariant fallback;
    fallback.SetBool(def);
    RkVariant value = ZEVR_GetConfigData(section, key, fallback);
    if (value.GetType() == RK_TYPE_INT || value.GetType() == RK_TYPE_INT64)
        return value.AsInt64() != 0;
    return value.GetType() == RK_TYPE_BOOL ? value.AsBool() : def;
}

} // namespace

void CInstallData::RunInstallManagerJob1()
{
    if (m_installManager != nullptr)
        m_installManager->Prepare(0);
}

void CInstallData::RunInstallManagerJob2()
{
    if (m_installManager != nullptr)
        m_installManager->PrepareRegions();
}

// --- space calculation -------------------------------------------------------------

int CInstallData::RequestSpaceCalculation(REQUESTER requester)
{
    std::lock_guard<std::recursive_mutex> job(m_jobLock);
    {
        std::lock_guard<std::mutex> space(m_spaceLock);
        m_spaceRequests.push_back(requester);
    }
    // The job runs CalculateSpace of the model; each request has a thread.
    if (!CBackgroundJobs::GetInstance().StartJob5())
    {
        std::lock_guard<std::mutex> space(m_spaceLock);
        m_spaceRequests.pop_back();
    }
    return 0;
}

void CInstallData::CalculateSpace()
{
    {
        std::unique_lock<std::mutex> space(m_spaceLock);
        // One calculation at a time: the next waits until the requester of the
        // last one fetched its result, or until that result has waited too long
        // (the requester went away), so no request waits for ever.
        while (m_spacePending && !m_spaceDropped)
        {
            const auto deadline = m_pendingSince + std::chrono::milliseconds(m_spaceResultTimeoutMs);
            if (m_spaceReleased.wait_until(space, deadline) == std::cv_status::timeout && m_spacePending &&
                std::chrono::steady_clock::now() >=
                    m_pendingSince + std::chrono::milliseconds(m_spaceResultTimeoutMs))
            {
                DebugLog({"main", 2, __FILE__}, "space calculation: the last result was never fetched");
                m_spacePending = false;
                m_pendingSpaceRequester = nullptr;
            }
        }
        if (m_spaceDropped || m_spaceRequests.empty())
            return;
        m_pendingSpaceRequester = m_spaceRequests.front();
        m_spaceRequests.pop_front();
        m_spacePending = true;
        m_pendingSince = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::recursive_mutex> calculation(m_calculationLock);
    // The back end reads copies of the records taken under the item lock: the
    // UI thread never waits for a calculation to change a choice, and the
    // calculation sees one set of choices however they change meanwhile.
    std::vector<INSTALL_ITEM> choices;
    {
        std::lock_guard<std::recursive_mutex> items(m_itemLock);
        choices.reserve(m_items.size());
        for (const INSTALL_ITEM* item : m_items)
            choices.push_back(*item);
    }
    std::vector<INSTALL_ITEM*> copies;
    copies.reserve(choices.size());
    for (INSTALL_ITEM& item : choices)
        copies.push_back(&item);
    ++m_calculationCount;
    if (m_installManager != nullptr)
        m_installManager->CalculateSizes(copies);
}

void CInstallData::DropSpaceRequests()
{
    std::lock_guard<std::mutex> space(m_spaceLock);
    m_spaceDropped = true;
    m_spaceRequests.clear();
    m_spaceReleased.notify_all();
}

bool CInstallData::GetSizes(REQUESTER requester, std::list<_DRIVESIZEDETAILS>& sizes)
{
    std::lock_guard<std::mutex> space(m_spaceLock);
    if (m_installManager != nullptr)
        m_installManager->GetSizes(sizes);
    // Only the requester's own fetch releases the next calculation: another
    // page reading the same result must not let a later one start early.
    if (m_spacePending && requester == m_pendingSpaceRequester)
    {
        m_spacePending = false;
        m_pendingSpaceRequester = nullptr;
        m_spaceReleased.notify_all();
    }
    return true;
}

// --- delete mode and the install -----------------------------------------------------

bool CInstallData::ConfirmDeleteMode()
{
    bool removing = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
            removing = removing || (item->action == INSTALL_ACTION_REMOVE && item->current_version != -1);
    }
    if (!ConfigSwitch("modules", "show_transfer_button", true) || ZEVR_IsQuenlo())
    {
        m_DeleteMode = PLSETTINGS::DELETEMODE_DELETE;
        return true;
    }
    m_DeleteMode = PLSETTINGS::DELETEMODE_ASK;
    if (!removing)
        return true;
    uint32_t setting = m_port->ReadUserSetting(u"delete_mode", PLSETTINGS::DELETEMODE_ASK);
    if (setting == PLSETTINGS::DELETEMODE_ASK)
    {
        int answer = m_port->ShowQuestionMessage(
            Label(u"Deleting"),
            Label(u"Some of the contents are selected for removal.\nInstead of deleting them permanently we "
                  u"recommend you to transfer these items to your PC.\n\nDo you want to move these items to "
                  u"your PC?"));
        setting = answer == INSTALL_MODEL_PORT::QUESTION_YES ? PLSETTINGS::DELETEMODE_TRANSFER
                                                             : PLSETTINGS::DELETEMODE_DELETE;
    }
    if (setting == PLSETTINGS::DELETEMODE_DELETE)
    {
        int answer = m_port->ShowQuestionMessage(
            Label(u"Warning"),
            Label(u"Some of the contents are selected for removal. They will be permanently "
                  u"removed.\nAlways make sure that you have a backup of your data.\nAre you "
                  u"sure you want to continue?"));
        if (answer != INSTALL_MODEL_PORT::QUESTION_YES)
            return false;
        m_DeleteMode = PLSETTINGS::DELETEMODE_DELETE;
        return true;
    }
    m_DeleteMode = PLSETTINGS::DELETEMODE_TRANSFER;
    return true;
}

int64_t CInstallData::StartInstall()
{
    // Without a decision, removed content would be deleted unasked: decide
    // first, and start nothing when the user cancels.
    if (!ASSERT_AS(m_DeleteMode != PLSETTINGS::DELETEMODE_UNDEFINED,
                   "m_DeleteMode != PLSETTINGS::DELETEMODE_UNDEFINED") &&
        !ConfirmDeleteMode())
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    ZEVR_SetUseUpdateDisc(int(m_port->ReadUserSetting(u"use_update_disc", 0)));
    if (m_installManager == nullptr)
        return 0;
    return m_installManager->StartInstall(m_items, m_DeleteMode == PLSETTINGS::DELETEMODE_TRANSFER);
}

void CInstallData::StopInstall()
{
    if (m_installManager != nullptr)
        m_installManager->CancelInstall();
}

void CInstallData::PauseInstall(bool pause)
{
    if (m_installManager != nullptr)
        m_installManager->PauseInstall(pause);
}

// --- install-time queries --------------------------------------------------------------

void CInstallData::CheckQuenloBehaviorOnce()
{
    if (m_quenloChecked.exchange(true))
        return;
    if (ZEVR_GetQuenloBehavior() == 1)
        FireEvent(ZEV_EVENT_BACKUP_RECOMMENDED, 0);
}

bool CInstallData::RegisterSystemSoftware()
{
    bool reported = false;
    std::unique_ptr<AUTOGCOM<IDEVICE_SOFTWARES>> softwares;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        VERSION_DEF latest;
        if (!item->is_system || item->action != INSTALL_ACTION_LATEST || !FindLatest(*item, latest) ||
            latest.m_done)
            continue;
        if (softwares == nullptr)
            softwares = std::make_unique<AUTOGCOM<IDEVICE_SOFTWARES>>();
        if (!ASSERT(softwares->Get() != nullptr))
            break;
        softwares->Get()->RegisterSoftware(latest.m_softwareKey, uint32_t(uint64_t(latest.m_timestamp)));
        reported = true;
    }
    return reported;
}

bool CInstallData::HasFlaggedLatestItem(bool onlyPending)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->action != INSTALL_ACTION_LATEST || (item->item_flags & 1) == 0)
            continue;
        if (!onlyPending)
            return true;
        VERSION_DEF latest;
        if (FindLatest(*item, latest) && !latest.m_done)
            return true;
    }
    return false;
}

bool CInstallData::NothingToDo()
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        const bool unchanged = item->action == INSTALL_ACTION_KEEP ||
                               (item->action == INSTALL_ACTION_REMOVE && item->current_version == -1) ||
                               item->target_version == item->current_version;
        if (!unchanged)
            return false;
    }
    return true;
}

bool CInstallData::AllAtDefaults()
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        VERSION_DEF latest;
        FindLatest(*item, latest);
        const int32_t index = int32_t(latest.m_index);
        const bool atDefault = (item->action == INSTALL_ACTION_LATEST && item->target_version == index) ||
                               (item->action == INSTALL_ACTION_KEEP && item->current_version == index);
        if (!atDefault)
            return false;
    }
    return true;
}
