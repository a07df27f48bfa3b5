/*
 * Starts and ends the application's document and answers its commands. OpenNew makes the document
 * and its frame, then OnNewDocument restores the view state, makes the transfer view and shows the
 * home view; CloseDocument takes both down again. The constructor connects g_pMainAppControl and
 * the pages' URL store, and the destructor disconnects them. The view commands only fire an event
 * with the view's id, so the switch itself is done by whoever listens.
 */
#include "shell/main_doc.h"

#include <string>
#include <utility>

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/wide_case.h"
#include "pages/framework/ext_splitter.h"
#include "pages/framework/page_control.h"
#include "pages/framework/page_factory.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "shell/splitter_frame.h"
#include "shell/view_manager.h"
#include "win32/winreg.h"

CMainDoc* g_pMainDoc = nullptr;

IMPLEMENT_DYNCREATE(CMainDoc, CDocument)

BEGIN_MESSAGE_MAP(CMainDoc, CDocument)
ON_COMMAND(ID_VIEW_HOME, OnViewHome)
ON_COMMAND(ID_VIEW_CATALOGUE, OnViewCatalogue)
ON_COMMAND(ID_VIEW_DEVICE, OnViewDevice)
ON_COMMAND(ID_VIEW_BACKUP, OnViewBackup)
ON_COMMAND(ID_VIEW_SETTINGS, OnViewSettings)
ON_COMMAND(ID_VIEW_EXTRAS, OnViewExtras)
ON_COMMAND(ID_CHECK_LOGIN, OnCheckLogin)
ON_COMMAND(ID_SHOW_ABOUT, OnShowAbout)
ON_COMMAND(ID_SHOW_HELP, OnShowHelp)
END_MESSAGE_MAP()

namespace
{
// The pages' URL store is the document controller's.
class CControllerUrlStore final : public IPageHost
{
public:
    // The controller is looked up on each call, as there may be none: then a URL to store is
    // dropped, reading gives an empty string and taking gives false.
    void SetUrlToOpen(const std::u16string& url) override
    {
        if (g_pMainAppControl != nullptr)
            g_pMainAppControl->SetUrlToOpen(url);
    }
    std::u16string GetUrlToOpen() const override
    {
        return g_pMainAppControl != nullptr ? g_pMainAppControl->GetUrlToOpen() : std::u16string();
    }
    bool TakeUrlToOpen(std::u16string& url) override
    {
        return g_pMainAppControl != nullptr && g_pMainAppControl->TakeUrlToOpen(url);
    }
};

CControllerUrlStore& UrlStore()
{
    // CPageControl is handed this object's address, so it must outlive the documents; being
    // static, it does.
    static CControllerUrlStore store;
    return store;
}

void FireSwitchView(int viewId)
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SWITCH_VIEW, viewId, nullptr);
}

bool NamesAntivirus(const std::u16string& displayName)
{
    // A lower-cased copy lets any mix of capitals match; the name is looked for with a space and
    // with a hyphen.
    std::u16string lower = displayName;
    for (char16_t& c : lower)
        c = ToLowerWide(c);
    return lower.find(u"g data") != std::u16string::npos || lower.find(u"g-data") != std::u16string::npos;
}
} // namespace

CMainDoc::CMainDoc()
{
    m_pViewManager = new CViewManager(this);
    g_pMainDoc = this;
    // One document-level controller for the process: a later document (tests)
    // takes the one there is rather than leaving another subscribed.
    if (g_pMainAppControl == nullptr)
        g_pMainAppControl = new CMainAppControl;
    // Paired with Unsubscribe in the destructor. The controller itself is not deleted there, so
    // the next document can subscribe it again.
    g_pMainAppControl->Subscribe();
    CPageControl::SetMainAppControl(&UrlStore());
}

CMainDoc::~CMainDoc()
{
    // A frame still here goes first: its views leave this document as they end.
    if (C3WaySplitterFrame* frame = std::exchange(m_pFrame, nullptr))
        delete frame;
    if (g_pMainAppControl != nullptr)
    {
        g_pMainAppControl->DeleteWorkspaceKey();
        g_pMainAppControl->Unsubscribe();
    }
    CPageControl::SetMainAppControl(nullptr);
    if (g_pMainDoc == this)
        g_pMainDoc = nullptr;
    // Deleted after the frame, whose views can still ask this document for its view manager while
    // they end.
    delete m_pViewManager;
    m_pViewManager = nullptr;
}

// Needs a frame that is already created, since the splitter is found as the current view's parent.
// FALSE makes OpenNew delete the frame and the document.
BOOL CMainDoc::OnNewDocument()
{
    m_pViewManager->LoadState();
    CheckAntivirus();
    SetTitle(u"");
    if (!CDocument::OnNewDocument())
        return FALSE;
    CWnd* current = m_pViewManager->GetCurrentView();
    auto* splitter = current != nullptr ? dynamic_cast<CExtSplitter*>(current->GetParent()) : nullptr;
    if (splitter == nullptr)
    {
        ASSERT_AS(false, "0");
        return FALSE;
    }
    // The transfer view is made now, then the home view shows again.
    CCreateContext context;
    context.m_pNewViewClass = GetPageViewClass(VIEW_TRANSFER);
    context.m_pCurrentDoc = this;
    context.m_pCurrentFrame = m_pFrame;
    if (splitter->GetViewById(VIEW_TRANSFER) == nullptr)
        splitter->ShowViewInPane(0, 0, VIEW_TRANSFER, GetPageViewClass(VIEW_TRANSFER), &context, false);
    splitter->ShowView(0, 0, VIEW_HOME, GetPageViewClass(VIEW_HOME), false);
    m_pViewManager->MarkPage(VIEW_HOME);
    return TRUE;
}

void CMainDoc::Serialize(void*)
{
    ASSERT_AS(false, "0");
}

void CMainDoc::CheckAntivirus()
{
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_READ, &uninstall) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index)
    {
        char16_t name[256] = {};
        // Goes in as the buffer's size and comes back as the name's length, so it is set anew for
        // each subkey; a length left from a short name would make the next longer one fail.
        DWORD nameChars = 256;
        const LONG status =
            RegEnumKeyExW(uninstall, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue; // a name longer than 255 characters: not one of ours
        if (status != ERROR_SUCCESS)
            break;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(uninstall, name, 0, KEY_READ, &entry) != ERROR_SUCCESS)
            continue;
        char16_t displayName[256] = {};
        // A display name that needs more than these bytes makes the query fail, and the entry is
        // passed over.
        DWORD bytes = sizeof(displayName) - sizeof(char16_t); // 510: room for the terminator
        DWORD type = 0;
        if (RegQueryValueExW(entry, u"DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(displayName),
                             &bytes) == ERROR_SUCCESS &&
            type == REG_SZ)
        {
            // Registry strings need not be stored with a terminator. Three characters without one
            // report 6 bytes, so index 3 gets the zero; the cap of 255 keeps the write inside the
            // array.
            displayName[std::min<DWORD>(bytes / sizeof(char16_t), 255)] = 0;
            const std::u16string text(displayName);
            if (NamesAntivirus(text))
                DebugLog({"pl_device", 2, __FILE__},
                         "Antivirus software of \"G Data\" has been detected! Display Name = %ls", text);
        }
        RegCloseKey(entry);
    }
    RegCloseKey(uninstall);
}

void CMainDoc::RegisterAccelerators()
{
    // Each id here needs its ON_COMMAND entry in the message map above, and the keys are repeated
    // in the comments of the header's enum: change them together.
    RegisterAcceleratorTable(IDR_DOCUMENT_ACCELERATORS,
                             {
                                 {FVIRTKEY | FCONTROL, 'H', WORD(ID_VIEW_HOME)},
                                 {FVIRTKEY | FCONTROL, 'O', WORD(ID_VIEW_CATALOGUE)},
                                 {FVIRTKEY | FCONTROL, 'D', WORD(ID_VIEW_DEVICE)},
                                 {FVIRTKEY | FCONTROL, 'B', WORD(ID_VIEW_BACKUP)},
                                 {FVIRTKEY | FCONTROL, 'S', WORD(ID_VIEW_SETTINGS)},
                                 {FVIRTKEY | FCONTROL, 'E', WORD(ID_VIEW_EXTRAS)},
                                 {FVIRTKEY | FCONTROL, 'L', WORD(ID_CHECK_LOGIN)},
                                 {FVIRTKEY | FCONTROL, 'A', WORD(ID_SHOW_ABOUT)},
                                 {FVIRTKEY, VK_F1, WORD(ID_SHOW_HELP)},
                             });
}

CMainDoc* CMainDoc::OpenNew(CWnd* parent)
{
    RegisterAccelerators();
    auto* doc = new CMainDoc;
    auto* frame = new C3WaySplitterFrame;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pCurrentFrame = frame;
    // Until CreateFrame succeeds the document does not know the frame, so both are deleted by hand
    // here.
    if (!frame->CreateFrame(parent, &context))
    {
        delete frame;
        delete doc;
        return nullptr;
    }
    // Set before OnNewDocument, which passes m_pFrame on in its creation context.
    doc->m_pFrame = frame;
    if (!doc->OnNewDocument())
    {
        // Cleared first, or the document's destructor would delete the frame a second time.
        doc->m_pFrame = nullptr;
        delete frame;
        delete doc;
        return nullptr;
    }
    frame->ActivateFrame(SW_SHOW);
    // The views' initial update, as a new frame gets it.
    POSITION pos = doc->GetFirstViewPosition();
    // GetNextView moves pos on and makes it null after the last view, which ends the loop.
    while (pos != nullptr)
    {
        if (CView* view = doc->GetNextView(pos))
            view->SendMessage(WM_INITIALUPDATE);
    }
    return doc;
}

void CMainDoc::CloseDocument()
{
    CMainDoc* doc = g_pMainDoc;
    if (doc == nullptr)
        return;
    // The views leave the document as the frame goes, so the frame goes first.
    C3WaySplitterFrame* frame = doc->m_pFrame;
    // From here GetFrame answers null while the frame is being destroyed, and the document's
    // destructor finds no frame left to delete.
    doc->m_pFrame = nullptr;
    delete frame;
    delete doc;
}

void CMainDoc::OnViewHome()
{
    FireSwitchView(VIEW_HOME);
}
void CMainDoc::OnViewCatalogue()
{
    FireSwitchView(VIEW_CATALOG);
}
void CMainDoc::OnViewDevice()
{
    FireSwitchView(VIEW_DEVICE_CONTENTS);
}
void CMainDoc::OnViewBackup()
{
    FireSwitchView(VIEW_BACKUP);
}
void CMainDoc::OnViewSettings()
{
    FireSwitchView(VIEW_SETTINGS);
}
void CMainDoc::OnViewExtras()
{
    FireSwitchView(VIEW_EXTRAS);
}
void CMainDoc::OnCheckLogin()
{
    CMainAppControl::CheckLogin();
}
void CMainDoc::OnShowAbout()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SHOW_ABOUT, 1, nullptr);
}
// Ends in CMainFrame::OnStatusHelp when the main window is that frame; without a main window the
// key does nothing.
void CMainDoc::OnShowHelp()
{
    // The main frame's help, through its help command.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, ID_STATUS_HELP, 0);
}
