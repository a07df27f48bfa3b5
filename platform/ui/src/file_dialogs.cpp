/*
 * Shows open, save and folder dialogs behind MFC-style classes. DoModal and BrowseForFolder pack
 * their arguments into a FILE_DIALOG_REQUEST and pass it to Run, which asks the installed
 * FileDialogRunner if there is one and a QFileDialog otherwise. Run brings the answer to one
 * shape: true with at least one path, or false with none. CFileDialog keeps the paths in m_chosen,
 * so its getters give empty results until DoModal has returned IDOK.
 */
#include "ui/file_dialogs.h"

#include "bridge.h"
#include "ui/qt_interop.h"

#include <QFileDialog>
#include <QFileInfo>

IMPLEMENT_DYNAMIC(CFileDialog, CCmdTarget)

namespace
{
// A function-local static is built on first use, so a runner can be installed even from another
// static's constructor. While it is empty, Run shows the interactive dialog.
FileDialogRunner& Runner()
{
    static FileDialogRunner runner;
    return runner;
}

// With no parent given, the main window owns the dialog; without a main window either, the result
// is null and the dialog has no owner.
QWidget* ParentWidget(CWnd* parent)
{
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    return owner ? ui_qt::WidgetOf(owner->GetTopLevelParent() ? owner->GetTopLevelParent() : owner) : nullptr;
}

bool RunInteractive(const FILE_DIALOG_REQUEST& req, CWnd* parent, std::vector<CString>& chosen)
{
    QFileDialog dlg(ParentWidget(parent), ui_detail::ToQ(req.title), ui_detail::ToQ(req.initialDir));
    // The toolkit's own dialog: it runs the same everywhere, headless too.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (req.kind == FILE_DIALOG_REQUEST::Folder)
    {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
    }
    else
    {
        dlg.setAcceptMode(req.kind == FILE_DIALOG_REQUEST::Save ? QFileDialog::AcceptSave
                                                                : QFileDialog::AcceptOpen);
        // Save wins over multiSelect, and multiSelect over mustExist: an open request with
        // multiSelect accepts existing files alone even when mustExist is false.
        dlg.setFileMode(req.kind == FILE_DIALOG_REQUEST::Save ? QFileDialog::AnyFile
                        : req.multiSelect                     ? QFileDialog::ExistingFiles
                        : req.mustExist                       ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
        QStringList filters;
        for (const CString& f : req.filters)
            filters << ui_detail::ToQ(f);
        if (!filters.isEmpty())
            dlg.setNameFilters(filters);
        if (!req.defaultExt.IsEmpty())
            dlg.setDefaultSuffix(ui_detail::ToQ(req.defaultExt));
        if (!req.fileName.IsEmpty())
            dlg.selectFile(ui_detail::ToQ(req.fileName));
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    for (const QString& f : dlg.selectedFiles())
        chosen.push_back(ui_detail::ToCString(f));
    return !chosen.empty();
}

// Callers may take chosen.front() after true: a runner that reports success with no paths counts
// as cancelled, and a failed one has its paths dropped.
bool Run(const FILE_DIALOG_REQUEST& req, CWnd* parent, std::vector<CString>& chosen)
{
    chosen.clear();
    bool ok = Runner() ? Runner()(req, chosen) : RunInteractive(req, parent, chosen);
    if (!ok)
        chosen.clear();
    // A single-choice dialog hands back one path however many the runner gave.
    if (ok && req.kind != FILE_DIALOG_REQUEST::Open && chosen.size() > 1)
        chosen.resize(1);
    if (ok && req.kind == FILE_DIALOG_REQUEST::Open && !req.multiSelect && chosen.size() > 1)
        chosen.resize(1);
    return ok && !chosen.empty();
}
} // namespace

// Returns the runner that was in force, so a caller can put it back later; passing an empty one
// brings back the interactive dialog.
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner)
{
    FileDialogRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

// Turns "Text (*.txt)|*.txt;*.log|All|*.*||" into "Text (*.txt *.log)" and "All (*.*)". The split
// gives five parts, the last one empty, and the pair loop ends there because that part has no
// partner. A null filter gives an empty list.
std::vector<CString> ConvertFileFilter(LPCTSTR filter)
{
    std::vector<CString> out;
    if (!filter)
        return out;
    std::vector<std::u16string> parts;
    std::u16string part;
    for (const char16_t* p = filter; *p; ++p)
    {
        if (*p == u'|')
        {
            parts.push_back(part);
            part.clear();
        }
        else
            part += *p;
    }
    if (!part.empty())
        parts.push_back(part);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
    {
        const std::u16string& desc = parts[i];
        std::u16string patterns = parts[i + 1];
        if (desc.empty() || patterns.empty())
            break; // the "||" that ends the list
        // Patterns are separated by ';' in the pair and by spaces in the toolkit's filter.
        for (char16_t& c : patterns)
            if (c == u';')
                c = u' ';
        // The description usually names its patterns already; the toolkit reads those in brackets.
        std::u16string name = desc;
        if (desc.find(u'(') == std::u16string::npos)
            name += u" (" + patterns + u")";
        else
        {
            name = desc.substr(0, desc.find(u'(')) + u"(" + patterns + u")";
        }
        out.emplace_back(name.c_str());
    }
    return out;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_bOpen(openFileDialog), m_defExt(defExt ? defExt : u""), m_fileName(fileName ? fileName : u""),
      m_filters(ConvertFileFilter(filter)), m_pParent(parent)
{
    m_ofn.Flags = flags;
}

// m_ofn is read here and not in the constructor, so a title, folder or flag set between the two
// counts. A cancelled run leaves m_chosen empty, even after an earlier success.
INT_PTR CFileDialog::DoModal()
{
    FILE_DIALOG_REQUEST req;
    req.kind = m_bOpen ? FILE_DIALOG_REQUEST::Open : FILE_DIALOG_REQUEST::Save;
    req.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : u"";
    req.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : u"";
    req.fileName = m_fileName;
    req.defaultExt = m_defExt;
    req.filters = m_filters;
    req.multiSelect = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    req.mustExist = (m_ofn.Flags & OFN_FILEMUSTEXIST) != 0;
    return Run(req, m_pParent, m_chosen) ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    return m_chosen.empty() ? CString() : m_chosen.front();
}

CString CFileDialog::GetFileName() const
{
    return m_chosen.empty() ? CString()
                            : ui_detail::ToCString(QFileInfo(ui_detail::ToQ(m_chosen.front())).fileName());
}

// The part after the last dot, without the dot: "a.tar.gz" gives "gz".
CString CFileDialog::GetFileExt() const
{
    return m_chosen.empty() ? CString()
                            : ui_detail::ToCString(QFileInfo(ui_detail::ToQ(m_chosen.front())).suffix());
}

POSITION CFileDialog::GetStartPosition() const
{
    // Positions count from 1 so that the first is not null.
    return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

// With two paths, position 1 returns the first and becomes 2, then 2 returns the second and
// becomes null, which ends the caller's loop. A null or too large position gives an empty string.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const auto index = size_t(reinterpret_cast<uintptr_t>(pos));
    if (index == 0 || index > m_chosen.size())
    {
        pos = nullptr;
        return CString();
    }
    pos = index < m_chosen.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 1)) : nullptr;
    return m_chosen[index - 1];
}

// folder is written on success alone, so a cancelled dialog leaves the caller's value as it was.
BOOL CBCGPShellManager::BrowseForFolder(CString& folder, CWnd* wndParent, LPCTSTR initialFolder,
                                        LPCTSTR title, UINT, int*)
{
    FILE_DIALOG_REQUEST req;
    req.kind = FILE_DIALOG_REQUEST::Folder;
    req.title = title ? title : u"";
    req.initialDir = initialFolder ? initialFolder : u"";
    std::vector<CString> chosen;
    if (!Run(req, wndParent, chosen))
        return FALSE;
    folder = chosen.front();
    return TRUE;
}

namespace
{
CBCGPShellManager g_shellManager;
}
CBCGPShellManager* g_pShellManager = &g_shellManager;
