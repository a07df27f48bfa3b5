// PopupImportControl: the import popup's controller. It shows the files of an
// import request with their sizes, grouped by folder, lets the back end check
// where the checked ones would go and whether they fit, warns about the
// device's battery and then hands the import to the import progress popup.
// UI thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "backend/install_records.h"
#include "pages/framework/page_control.h"
#include "pages/import/import_port.h"

struct IMPORT_REQUEST;

// One file of the request, split at its last "/" or "\".
struct IMPORT_FILE
{
    explicit IMPORT_FILE(const std::u16string& fullPath);
    std::u16string FullPath() const;

    std::u16string name;
    std::u16string folder;
    bool selected = true;
};

// A row of the file grid; itemData is the file's index.
struct IMPORT_ROW
{
    int checked = 1;
    std::u16string name;
    std::u16string sizeText;
    uint32_t itemData = 0;
};

class PopupImportControl : public CPageControl
{
public:
    // Logical items; 0 and 4 are both the forward button (4 is what it reports as).
    enum
    {
        ITEM_FORWARD_FIRST = 0,
        ITEM_CANCEL = 2,
        ITEM_FORWARD = 4,
        ITEM_HEADING = 5,
        ITEM_NOTICE = 6,
        ITEM_SPACE = 8,
        ITEM_DETAIL_TITLE = 9,
        ITEM_DEVICE_FULL = 10,
        ITEM_ADDITIONAL = 11,
        ITEM_ADDITIONAL_SHOWN = 12,
        ITEM_BATTERY = 13,
        ITEM_EXCLAMATION = 14,
        ITEM_WAITING = 15,
        ITEM_GRID = 16,
    };
    // Pages: 2 the file list, 3 the battery warning, 5 the import started.
    enum
    {
        PAGE_FILES = 2,
        PAGE_BATTERY = 3,
        PAGE_STARTED = 5,
    };
    static constexpr int kPlacementTimer = 4255;

    explicit PopupImportControl(IView* view, IMPORT_PORT& port = IMPORT_PORT::Default());
    ~PopupImportControl() override;

    void SetMode(int mode) { m_mode = mode; }
    int GetPage() const { return m_page; }
    void SetPage(int page);
    void AddFiles(const IMPORT_REQUEST& request);
    const std::vector<std::unique_ptr<IMPORT_FILE>>& GetFiles() const { return m_FileList; }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    int OnListValueChanged(int row, uint32_t index, int state) override;
    void OnTimer(int timerId) override;
    std::u16string GetListItemTooltip(int listId, uint32_t index, int* extra) override;
    bool GetPageSetting(int setting) override;
    void OnSpaceCalculated(const ZEVSTATUS& status) override;
    void OnDeviceDisconnected() override;

private:
    void UpdatePage();
    void OnNext();
    void FillFileList();
    void CheckPlacement();
    void ShowSpaceInfo();
    void SetAdditionalSpace(int64_t bytes, bool workingFolder);
    bool HasSelection() const;
    void StartImport();
    std::u16string T(const std::u16string& key) { return m_port.TranslateText(key); }
    int Ui(int index) { return GetUIItemID(index); }

    IMPORT_PORT& m_port;
    int m_page = PAGE_FILES;
    int m_mode = 0;
    std::list<std::u16string> m_importFiles;
    bool m_listFilled = false;
    std::vector<std::unique_ptr<IMPORT_FILE>> m_FileList;
    std::list<_DRIVESIZEDETAILS> m_driveSizes;
};
