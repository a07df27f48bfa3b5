// The import popup's windows: CPopupImportView (template 203: the heading,
// the file grid grouped by folder with a check box per file, the space texts,
// the battery warning, "Import" and "Cancel") and CImportProgressDlg (the
// progress popup the import runs in), with the runners the popup launcher
// calls. UI thread only.
#pragma once

#include <list>
#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/progress_dialog.h"

struct IMPORT_REQUEST;

// The file grid: rows grouped under their folder (the controller's tooltip text for the row, "Unknown"
// without one), the groups ordered by their captions.
class CPopupImportGrid : public CPelloraGridCtrl
{
public:
    void SetControls(IControls* controls) { m_controls = controls; }
    CString GetRowGroup(const CBCGPGridRow* row);
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;

private:
    IControls* m_controls = nullptr;
};

class CPopupImportView : public CMyModalDialog
{
    DECLARE_DYNAMIC(CPopupImportView)
public:
    enum
    {
        IDD = 203,
        IDC_HEADING = 1125,
        IDC_NOTICE = 1127,
        IDC_SPACE = 1126,
        IDC_DETAIL_TITLE = 1250,
        IDC_DEVICE_FULL = 1251,
        IDC_ADDITIONAL = 1252,
        IDC_ADDITIONAL_SHOWN = 1253,
        IDC_BATTERY = 1166,
        IDC_EXCLAMATION = 1130,
        IDC_WAITING = 1177,
        IDC_GRID = 1106,
        IDS_TITLE = 132,
    };
    static constexpr UINT_PTR kLayoutTimer = 1233;

    explicit CPopupImportView(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter and Escape act as the two buttons, and only while the button can be pressed.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CPopupImportGrid& GetGrid() { return m_grid; }
    bool IsSetUp() const { return m_setUp; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridItemChanged(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    void SendCommand(int id);
    static bool CanPress(CWnd& button);
    CRect RectOf(CWnd& control);
    int NoticeTextHeight();
    void LayoutNotice();
    void AlignSpaceTexts();

    CPelloraButton m_forward, m_cancel;
    CPelloraLabel m_heading, m_notice, m_space, m_detailTitle, m_deviceFull, m_additional, m_additionalShown;
    CPelloraImageStatic m_battery, m_exclamation;
    CPopupImportGrid m_grid;
    bool m_setUp = false;
    CRect m_noticeRect, m_waitingRect; // as laid out at the start
};

// The progress popup of an import: the framework's progress popup titled "Transfering".
class CImportProgressDlg : public CMyProgressDlg
{
public:
    CImportProgressDlg() : CMyProgressDlg(3, nullptr) {}
};

// The import popup over the request's files, starting on firstPage; its result.
int RunImportPopup(CWnd* parent, const IMPORT_REQUEST& request, int firstPage);
// Imports the files (full paths) with the progress popup; its result (1 after OK).
int RunImportProgress(const std::list<std::u16string>& files, const std::u16string& folder);
