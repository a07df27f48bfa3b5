// The file-open/save dialog and the folder chooser, on the toolkit's own dialogs.
#pragma once

#include "ui/docview.h"

#include <functional>
#include <vector>

enum : DWORD
{
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_EXPLORER = 0x00080000,
};

enum : UINT
{
    BIF_RETURNONLYFSDIRS = 0x0001,
    BIF_EDITBOX = 0x0010,
    BIF_NEWDIALOGSTYLE = 0x0040,
};

// The parts of the open-file record callers set before DoModal.
struct OPENFILENAME
{
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrInitialDir = nullptr;
};

// What a file or folder dialog asks; handed to a replacement runner (tests) instead of showing a dialog.
struct FILE_DIALOG_REQUEST
{
    enum Kind
    {
        Open,
        Save,
        Folder,
    } kind = Open;
    CString title;
    CString initialDir;
    CString fileName;
    CString defaultExt;
    // Name filters as the toolkit takes them: "POI files (*.kml)".
    std::vector<CString> filters;
    bool multiSelect = false;
    bool mustExist = false;
};
// Returns false for Cancel; otherwise fills the chosen paths (one for a folder or a single file).
using FileDialogRunner = std::function<bool(const FILE_DIALOG_REQUEST&, std::vector<CString>&)>;
// Replaces the interactive dialogs; an empty runner brings them back. Returns the previous one.
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner);

// Turns a filter such as "POI files (*.kml)|*.kml|All (*.*)|*.*||" into one name filter per pair; an
// unpaired or empty description is dropped.
std::vector<CString> ConvertFileFilter(LPCTSTR filter);

class CFileDialog : public CCmdTarget
{
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);
    // IDOK with a choice, IDCANCEL without.
    virtual INT_PTR DoModal();

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    POSITION GetStartPosition() const;
    // The path at pos, moving pos on; null once the last was given.
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpen;
    CString m_defExt;
    CString m_fileName;
    std::vector<CString> m_filters;
    CWnd* m_pParent;
    std::vector<CString> m_chosen;
};

class CBCGPShellManager
{
public:
    // Lets the user pick a folder, starting at initialFolder; false when cancelled.
    BOOL BrowseForFolder(CString& folder, CWnd* wndParent = nullptr, LPCTSTR initialFolder = nullptr,
                         LPCTSTR title = nullptr, UINT flags = BIF_RETURNONLYFSDIRS, int* image = nullptr);
};
extern CBCGPShellManager* g_pShellManager;
