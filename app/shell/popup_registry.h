// The popups and wizard pages the page families provide, by what the launcher
// is asked for. The shell includes no page: each family fills its own entries
// at start (its RegisterXxxPopups, which the program's start and the tests'
// fixtures call), and the launcher runs an entry, or its not-available popup
// while the entry is empty. An entry gets the owner window the launcher chose
// (the main window) where the popup takes one, and returns the popup's
// result. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "baselib/status/zevstatus.h"
#include "ui/afx.h"

class IView;
struct IMPORT_REQUEST;
struct ROOTSW_UPDATE_REQUEST;

struct POPUP_REGISTRY
{
    // The install pages (pages/install).
    std::function<int(uint32_t handle, IView* caller)> packageDetails;
    std::function<int()> installAdvanced;
    std::function<int(CWnd* owner, int mode)> installWizard;
    std::function<int(CWnd* owner)> swUpdatePage;
    // The install progress family (pages/install_progress): the page an
    // install runs in, what a cancelled install start asks of the model, the
    // retry popup and the system files update page.
    std::function<int()> installProgress;
    std::function<void()> installCancelled;
    std::function<int(CWnd* owner)> retryDownload;
    std::function<int(CWnd* owner, const ROOTSW_UPDATE_REQUEST& request)> rootSwUpdate;
    // The popups (pages/popups).
    std::function<int(CWnd* owner)> about;
    std::function<int(CWnd* owner, const std::u16string& message, const ZEVSTATUS* status)> errorReport;
    std::function<int(CWnd* owner, const ZEVSTATUS* status)> issueReport;
    std::function<int(CWnd* owner, int mode)> eula;
    std::function<int(CWnd* owner)> history;
    std::function<int(CWnd* owner)> selfUpdate;
    std::function<int(CWnd* owner, const std::list<uint32_t>& expired)> cleanExpired;
    // The extras' popups (pages/extras).
    std::function<int()> contacts;
    std::function<int()> partner;
    // The import (pages/import): the popup with its first page, and the progress.
    std::function<int(CWnd* owner, const IMPORT_REQUEST& request, int firstPage)> import;
    std::function<int(const std::list<std::u16string>& files, const std::u16string& target)> importProgress;
    // The folder moves (pages/settings).
    std::function<int(int mode)> changeDir;
    std::function<int(const std::u16string& target, int kind)> changeDirProgress;
    // The transfer page's filter popup (pages/transfer).
    std::function<int(CWnd* owner, std::u16string& grouping)> transferFilter;
};

// The program's one registry.
POPUP_REGISTRY& GetPopupRegistry();
