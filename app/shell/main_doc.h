// CMainDoc: the one document. It owns the view manager, makes the
// document-level back-end controller (g_pMainAppControl) and subscribes it,
// hands the pages its URL store, registers the transfer view when it starts,
// looks for an antivirus product known to disturb device access, and turns the
// keyboard accelerators into view switches and commands. UI thread only.
#pragma once

#include "ui/afx.h"

class CViewManager;
class C3WaySplitterFrame;

// The accelerator table of the document and its commands.
enum : UINT
{
    IDR_DOCUMENT_ACCELERATORS = 128,
    ID_VIEW_HOME = 33016,      // Ctrl+H
    ID_VIEW_CATALOGUE = 33017, // Ctrl+O
    ID_VIEW_DEVICE = 33018,    // Ctrl+D
    ID_VIEW_BACKUP = 33019,    // Ctrl+B
    ID_VIEW_SETTINGS = 33020,  // Ctrl+S
    ID_VIEW_EXTRAS = 33021,    // Ctrl+E
    ID_CHECK_LOGIN = 33022,    // Ctrl+L
    ID_SHOW_ABOUT = 33023,     // Ctrl+A
    ID_SHOW_HELP = 33024,      // F1
};

class CMainDoc : public CDocument
{
    DECLARE_DYNCREATE(CMainDoc)
public:
    CMainDoc();
    ~CMainDoc() override;

    BOOL OnNewDocument() override;
    // Documents are never stored.
    void Serialize(void* archive);
    // Logs an antivirus product found among the machine's uninstall entries.
    void CheckAntivirus();
    CViewManager* GetViewManager() const { return m_pViewManager; }

    // Declares accelerator table 128 (the frame translates its keys).
    static void RegisterAccelerators();

    // What the document template's "new file" does: the document, its child
    // frame filling parent's client area, the new-document start and the frame
    // shown maximised with its views' initial update. Null (nothing left
    // behind) when a step fails.
    static CMainDoc* OpenNew(CWnd* parent);
    // The child frame made by OpenNew; null before and after.
    C3WaySplitterFrame* GetFrame() const { return m_pFrame; }
    // The end at the main frame's close: the child frame is destroyed, then the document.
    static void CloseDocument();

protected:
    void OnViewHome();
    void OnViewCatalogue();
    void OnViewDevice();
    void OnViewBackup();
    void OnViewSettings();
    void OnViewExtras();
    void OnCheckLogin();
    void OnShowAbout();
    void OnShowHelp();

private:
    CViewManager* m_pViewManager = nullptr;
    C3WaySplitterFrame* m_pFrame = nullptr;

    DECLARE_MESSAGE_MAP()
};

extern CMainDoc* g_pMainDoc;
