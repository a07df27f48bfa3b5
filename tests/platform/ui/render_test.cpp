/*
 * Shows two dialogs built from one in-memory template and checks the picture files made of them.
 * The first test saves a small button image to a temporary folder, loads it into a nine-slice
 * renderer, shows a dialog with an owner-drawn button and label, has ui_test::RenderWindowToPng
 * save the window, and samples pixels from the result. The second checks only where that helper
 * puts its file when no folder is named in the environment. The renderer pointer and the fonts are
 * set before the window is created, because the DrawItem methods use them while painting.
 */
#include "temp_dir.h"
#include "ui_render.h"
#include "ui_test_support.h"

#include <QImage>

namespace
{
constexpr UINT kSampleTemplate = 9400;

// Positions are in dialog units, which depend on the font. Here a unit comes to 6/4 pixel across
// and 13/8 down, so 240 x 160 becomes 360 x 260 and the button at (150,126) starts at pixel
// (225,204). Changing the font or the layout moves the points that the first test samples.
const DialogTemplateRegistrar s_sample(
    {kSampleTemplate,
     240,
     160,
     WS_POPUP | WS_CAPTION,
     0,
     u"Sample",
     u"Tahoma",
     8,
     {
         {1001, u"Static", u"", 10, 10, 220, 40, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {1002, u"Button", u"Remember my choice", 10, 60, 120, 12, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX},
         {1003, u"Edit", u"typed text", 10, 78, 120, 14, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
         {1004, u"msctls_progress32", u"", 10, 100, 220, 10, WS_CHILD | WS_VISIBLE | WS_BORDER},
         {IDOK, u"Button", u"OK", 150, 126, 80, 22, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | WS_TABSTOP},
     }});

// A skinned push button: the nine-slice background and a centred caption.
class SkinButton : public CButton
{
public:
    // Not owned. DrawItem dereferences it, so it must be set before the first paint and outlive
    // the window.
    CBCGPControlRenderer* renderer = nullptr;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        CDC* dc = CDC::FromHandle(dis->hDC);
        CRect r(dis->rcItem);
        renderer->Draw(dc, r);
        CString text;
        GetWindowText(text);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        CFont* old = dc->SelectObject(&font);
        dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The device context is only borrowed through dis->hDC, so its former font goes back in
        // before returning.
        dc->SelectObject(old);
    }
    CFont font;
};

// Wrapped text on the parent's gradient, drawn by its owner.
class WrappedLabel : public CStatic
{
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        CDC* dc = CDC::FromHandle(dis->hDC);
        CRect r(dis->rcItem);
        // The label fills its own rectangle first, so the transparent text has a fresh background
        // on each paint.
        CBCGPDrawManager(*dc).FillGradient(r, RGB(214, 235, 255), RGB(255, 255, 255), TRUE);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(40, 60, 90));
        CFont* old = dc->SelectObject(&font);
        // The no-break space keeps "Update" and "now" on the same line when the text wraps.
        dc->DrawText(CString(u"The content on your device is older than the version in the shop. "
                             u"Update\u00A0now to keep maps current."),
                     &r, DT_WORDBREAK | DT_NOPREFIX);
        dc->SelectObject(old);
    }
    CFont font;
};

class SampleDialog : public CDialog
{
public:
    SampleDialog() : CDialog(kSampleTemplate, nullptr) {}
    SkinButton ok;
    WrappedLabel label;
    CProgressCtrl progress;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, IDOK, ok);
        DDX_Control(dx, 1001, label);
        DDX_Control(dx, 1004, progress);
    }
    BOOL OnInitDialog() override
    {
        // The base call runs DoDataExchange, which attaches progress to its control; the calls
        // below need that window.
        CDialog::OnInitDialog();
        progress.SetRange32(0, 100);
        progress.SetPos(60);
        static_cast<CButton*>(GetDlgItem(1002))->SetCheck(1);
        return TRUE;
    }
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect r;
        GetClientRect(&r);
        // The first colour lands at the bottom and the second at the top, which the test's
        // lightness check relies on.
        CBCGPDrawManager(*dc).FillGradient(r, RGB(153, 167, 178), RGB(240, 244, 248), TRUE);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SampleDialog, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class Render : public UiTest
{
};
} // namespace

TEST_F(Render, SampleDialogRendersToPng)
{
    // Button skin: 30 x 22 with 6-pixel rounded dark corners around an orange face.
    TempDir dir("ui-render");
    QImage skin(30, 22, QImage::Format_ARGB32);
    skin.fill(Qt::transparent);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x)
        {
            // The border is two pixels wide and each corner loses a 2 x 2 square, which stays
            // transparent. On the face, green falls from 136 at y = 2 to 102 at y = 19.
            bool border = x < 2 || y < 2 || x >= 28 || y >= 20;
            bool cornerCut =
                (x < 2 && y < 2) || (x >= 28 && y < 2) || (x < 2 && y >= 20) || (x >= 28 && y >= 20);
            if (!cornerCut)
                skin.setPixel(x, y, border ? qRgb(120, 50, 0) : qRgb(255, 140 - y * 2, 0));
        }
    const QString skinPath = QString::fromStdString((dir / "button.png").string());
    ASSERT_TRUE(skin.save(skinPath));
    CBCGPControlRenderer renderer;
    // The margins of 6 keep the border at its drawn thickness while the middle stretches to the
    // button's size. The path pointer refers to skinPath's own buffer, so that string must stay
    // alive and unchanged during the call.
    ASSERT_TRUE(renderer.Create(CBCGPControlRendererParams(
        reinterpret_cast<const char16_t*>(skinPath.utf16()), CRect(), CRect(6, 6, 6, 6))));

    // Declared after the renderer, so it is destroyed first and its button never holds a dangling
    // pointer.
    SampleDialog dlg;
    dlg.ok.renderer = &renderer;
    dlg.ok.font.CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                           u"Tahoma");
    dlg.label.font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                              u"Tahoma");
    ASSERT_TRUE(dlg.Create(kSampleTemplate, nullptr));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(dlg.ok.IsWindow());

    const std::string path = ui_test::RenderWindowToPng(dlg, "sample_dialog");
    ASSERT_FALSE(path.empty());
    QImage shot(QString::fromStdString(path));
    ASSERT_EQ(QSize(360, 260), shot.size());
    // Gradient background: lighter at the top than at the bottom.
    EXPECT_GT(shot.pixelColor(2, 2).lightness(), shot.pixelColor(2, 257).lightness());
    // The skinned OK button at (225,204)-(345,240): dark border corner piece and orange face.
    EXPECT_EQ(QColor(120, 50, 0), shot.pixelColor(226, 210));
    // This point is 15 pixels in and 18 down, on the face and well left of the caption centred
    // near x = 285. Green varies by row, so only red and blue are checked.
    EXPECT_EQ(255, shot.pixelColor(240, 222).red());
    EXPECT_LT(shot.pixelColor(240, 222).blue(), 40);
    dlg.DestroyWindow();
}

TEST_F(Render, PicturesGoUnderTheBuildFolderWhenNoFolderIsNamed)
{
    // A run in another folder (a developer's in data/) leaves no picture there.
    TempDir elsewhere("quorvex-render-cwd");
    const std::filesystem::path before = std::filesystem::current_path();
    const char* named = std::getenv("QUORVEX_UI_RENDER_DIR");
    // Copied before unsetenv, since the pointer from getenv may not survive a change to the
    // environment. Afterwards named only tells whether there was a value to restore.
    const std::string kept = named != nullptr ? named : "";
    ::unsetenv("QUORVEX_UI_RENDER_DIR");
    std::filesystem::current_path(elsewhere.Path());

    CDialog dlg(kSampleTemplate, nullptr);
    ASSERT_TRUE(dlg.Create(kSampleTemplate, nullptr));
    dlg.ShowWindow(SW_SHOW);
    const std::string path = ui_test::RenderWindowToPng(dlg, "render_dir_default");
    dlg.DestroyWindow();
    // The old folder and variable come back before the checks, so a failed expectation doesn't
    // leave later tests running with altered process state.
    std::filesystem::current_path(before);
    if (named != nullptr)
        ::setenv("QUORVEX_UI_RENDER_DIR", kept.c_str(), 1);

    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(QUORVEX_TEST_RENDER_DIR));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    std::filesystem::remove(path);
}
