/*
 * Checks string resources, accelerator tables, file filter conversion and the file and folder
 * dialogs without showing a dialog. Strings and accelerators are registered under an id and then
 * looked up by it; a translated key arrives as a command in Target. The dialog tests install a
 * runner that receives the request and supplies the answer, so they can check both what was asked
 * and how the answer is handed back. The runner is shared state, so the fixture removes it after
 * each test.
 */
#include "../ui/ui_test_support.h"

namespace
{
class Target : public CWnd
{
public:
    std::vector<std::pair<UINT, UINT>> commands; // (id, code)

protected:
    // The high word is kept because it tells where a command came from: an accelerator sends 1
    // there, a menu 0.
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        commands.emplace_back(LOWORD(w), HIWORD(w));
        return TRUE;
    }
};

// Fills in the message alone and does not touch the keyboard state, so no modifier counts as held.
// The Ctrl+H case depends on that.
MSG KeyDown(WPARAM key)
{
    MSG m;
    m.message = WM_KEYDOWN;
    m.wParam = key;
    return m;
}
} // namespace

TEST(StringResources, DeclaredTextsLoadAndUnknownIdsGiveNothing)
{
    RegisterStringResource(104, u"{:Login:}");
    CString text(u"stale");
    EXPECT_TRUE(AfxLoadString(104, text));
    EXPECT_EQ(CString(u"{:Login:}"), text);
    // A failed load empties the target, which still held the text of the successful load. Callers
    // cannot mistake the old text for a result.
    EXPECT_FALSE(AfxLoadString(9999, text));
    EXPECT_TRUE(text.IsEmpty());
    // Registering an id a second time replaces its text.
    RegisterStringResource(104, u"{:Log in:}");
    EXPECT_EQ(CString(u"{:Log in:}"), LoadStringResource(104));
}

class Accelerators : public UiTest
{
};

TEST_F(Accelerators, AMatchingKeySendsItsCommandOnceAndOthersPassThrough)
{
    Target target;
    target.CreateEx(0, u"T", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    RegisterAcceleratorTable(128, {{FVIRTKEY | FCONTROL, 'H', 33016}, {FVIRTKEY, VK_F1, 33024}});
    HACCEL table = LoadAccelerators(nullptr, 128);
    ASSERT_NE(nullptr, table);
    // Table 129 was never registered, so there is no handle for it.
    EXPECT_EQ(nullptr, LoadAccelerators(nullptr, 129));

    MSG f1 = KeyDown(VK_F1), h = KeyDown('H');
    EXPECT_EQ(1, TranslateAccelerator(target.GetSafeHwnd(), table, &f1));
    EXPECT_EQ(0, TranslateAccelerator(target.GetSafeHwnd(), table, &h)) << "Control is not held";
    MSG up = f1;
    up.message = WM_KEYUP;
    EXPECT_EQ(0, TranslateAccelerator(target.GetSafeHwnd(), table, &up));
    EXPECT_EQ(0, TranslateAccelerator(nullptr, table, &f1));
    // Of the four calls above, just the F1 key-down counts; the missing Control, the key-up and
    // the null window each return 0 and send nothing. The outer parentheses keep the commas in the
    // type from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::pair<UINT, UINT>>{{33024, 1}}), target.commands);

    // A declared table outlives a stray destroy; a made one ends with it.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    ACCEL one{FVIRTKEY, VK_F1, 7};
    HACCEL made = CreateAcceleratorTable(&one, 1);
    EXPECT_TRUE(DestroyAcceleratorTable(made));
    // F1 would match the entry of this table, so the 0 comes from the destroyed handle being
    // refused.
    EXPECT_EQ(0, TranslateAccelerator(target.GetSafeHwnd(), made, &f1));
}

TEST(FileFilter, PairsBecomeNameFilters)
{
    // A filter is a list of description|pattern pairs. "Images|*.png;*.bmp" becomes "Images (*.png
    // *.bmp)", with the semicolon turned into a space, while a description that already shows its
    // pattern is not given it twice. The closing bars may be missing, and a description without a
    // pattern yields no filter.
    struct Case
    {
        const char16_t* filter;
        std::vector<CString> expected;
    };
    const Case cases[] = {
        {u"POI files (*.kml)|*.kml||", {u"POI files (*.kml)"}},
        {u"Images|*.png;*.bmp|All files (*.*)|*.*||", {u"Images (*.png *.bmp)", u"All files (*.*)"}},
        {u"Text (*.txt)|*.txt", {u"Text (*.txt)"}},
        {u"Lonely description", {}},
        {u"||", {}},
        {u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConvertFileFilter(c.filter))
            << std::string(QString::fromUtf16(c.filter).toUtf8());
    EXPECT_TRUE(ConvertFileFilter(nullptr).empty());
}

class FileDialogs : public ::testing::Test
{
protected:
    // Some runners capture locals of the test body by reference. Those are gone when the body
    // ends, so the runner must not stay installed.
    void TearDown() override { SetFileDialogRunner(nullptr); }
};

TEST_F(FileDialogs, TheOpenDialogAsksWithTheCallersSettingsAndHandsBackEveryPathInOrder)
{
    FILE_DIALOG_REQUEST asked;
    SetFileDialogRunner(
        [&](const FILE_DIALOG_REQUEST& req, std::vector<CString>& chosen)
        {
            // The request is copied so that it can be examined after DoModal has returned.
            asked = req;
            chosen = {u"/data/a.kml", u"/data/b.kml"};
            return true;
        });
    CFileDialog dlg(TRUE, u"kml", u"POI files", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    u"POI files (*.kml)|*.kml||");
    // These fields are set after construction but before DoModal, which is when the request is
    // built from them.
    dlg.m_ofn.lpstrTitle = u"POI files";
    dlg.m_ofn.lpstrInitialDir = u"c:";
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(FILE_DIALOG_REQUEST::Open, asked.kind);
    EXPECT_EQ(CString(u"POI files"), asked.title);
    EXPECT_EQ(CString(u"c:"), asked.initialDir);
    EXPECT_TRUE(asked.multiSelect && asked.mustExist);
    EXPECT_EQ(std::vector<CString>({u"POI files (*.kml)"}), asked.filters);

    std::vector<CString> paths;
    // GetNextPathName moves pos on and sets it to null after the last path, which ends the loop.
    // The file name and extension below are those of the first path.
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        paths.push_back(dlg.GetNextPathName(pos));
    EXPECT_EQ(std::vector<CString>({u"/data/a.kml", u"/data/b.kml"}), paths);
    EXPECT_EQ(CString(u"a.kml"), dlg.GetFileName());
    EXPECT_EQ(CString(u"kml"), dlg.GetFileExt());
}

TEST_F(FileDialogs, CancelLeavesNoPathsAndASingleChoiceDialogKeepsOne)
{
    SetFileDialogRunner(
        [](const FILE_DIALOG_REQUEST&, std::vector<CString>& chosen)
        {
            // A path is supplied along with the refusal to show that the return value decides:
            // after a cancel the dialog keeps none of it.
            chosen = {u"/x"};
            return false;
        });
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_EQ(nullptr, cancelled.GetStartPosition());
    EXPECT_TRUE(cancelled.GetPathName().IsEmpty());

    SetFileDialogRunner(
        [](const FILE_DIALOG_REQUEST&, std::vector<CString>& chosen)
        {
            // Two paths are offered to a dialog without OFN_ALLOWMULTISELECT. It keeps the first,
            // so the position is already null after one step.
            chosen = {u"/one", u"/two"};
            return true;
        });
    CFileDialog single(TRUE);
    ASSERT_EQ(IDOK, single.DoModal());
    POSITION pos = single.GetStartPosition();
    EXPECT_EQ(CString(u"/one"), single.GetNextPathName(pos));
    EXPECT_EQ(nullptr, pos);
}

TEST_F(FileDialogs, TheFolderChooserReturnsTheChosenFolder)
{
    FILE_DIALOG_REQUEST asked;
    SetFileDialogRunner(
        [&](const FILE_DIALOG_REQUEST& req, std::vector<CString>& chosen)
        {
            asked = req;
            chosen = {u"/home/user/maps"};
            return true;
        });
    CString folder;
    ASSERT_TRUE(g_pShellManager->BrowseForFolder(folder, nullptr, u"/home/user", u"Choose a folder",
                                                 BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE));
    EXPECT_EQ(CString(u"/home/user/maps"), folder);
    EXPECT_EQ(FILE_DIALOG_REQUEST::Folder, asked.kind);
    EXPECT_EQ(CString(u"/home/user"), asked.initialDir);
    EXPECT_EQ(CString(u"Choose a folder"), asked.title);

    SetFileDialogRunner([](const FILE_DIALOG_REQUEST&, std::vector<CString>&) { return false; });
    // The folder is an output that changes on success alone; a cancelled chooser leaves the
    // caller's text as it was.
    folder = u"kept";
    EXPECT_FALSE(g_pShellManager->BrowseForFolder(folder));
    EXPECT_EQ(CString(u"kept"), folder);
}
