// Working size, small screen, DPI scaling, strip frames and the skin release.
#include "temp_dir.h"
#include "vm_fixture.h"

using vm_test::SolidPng;
using vm_test::VisualManagerTest;

TEST_F(VisualManagerTest, WorkingSizeAndSmallScreen)
{
    struct Case
    {
        int width, height;
        int workingWidth, workingHeight;
        bool small;
    } cases[] = {
        {1024, 768, 1020, 720, false},
        {1280, 700, 1280, 700, true},
        {1000, 800, 1000, 800, false},
        {1020, 720, 1020, 720, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        vm->m_rectScreen = CRect(0, 0, c.width, c.height);
        CRect working;
        vm->GetWorkingSize(&working);
        EXPECT_EQ(CRect(0, 0, c.workingWidth, c.workingHeight), working);
        EXPECT_EQ(c.small, vm->IsSmallScreen());
    }
}

// Either dimension larger makes the later monitor the kept one, with both of its dimensions.
TEST_F(VisualManagerTest, LargestMonitorTakesBothDimensionsFromOneMonitor)
{
    CRect kept;
    CVisualManager::MeasureMonitor(kept, CRect(0, 0, 1920, 1080));
    CVisualManager::MeasureMonitor(kept, CRect(1920, -120, 3200, 1080));
    EXPECT_EQ(CRect(0, 0, 1280, 1200), kept);
    CVisualManager::MeasureMonitor(kept, CRect(0, 0, 800, 600));
    EXPECT_EQ(CRect(0, 0, 1280, 1200), kept);

    // Measured from the screens once, then kept.
    vm->ResetScreenSize();
    CRect working;
    vm->GetWorkingSize(&working);
    EXPECT_GT(vm->m_rectScreen.Width(), 0);
}

TEST_F(VisualManagerTest, ScaleForDpi)
{
    struct Case
    {
        int dpi, value;
        int toDevice, fromDevice;
    } cases[] = {
        {120, 10, 12, 8},
        {144, 10, 15, 6},
        {96, 10, 10, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        CVisualManager::ScreenDpi() = c.dpi;
        int value = c.value;
        EXPECT_EQ(c.toDevice, CVisualManager::ScaleForDpi(value, true));
        EXPECT_EQ(c.toDevice, value);
        value = c.value;
        EXPECT_EQ(c.fromDevice, CVisualManager::ScaleForDpi(value, false));
    }
    CVisualManager::ScreenDpi() = 0;
}

// Frames lie side by side: the frame width is the bitmap width over the count, and a count below 1
// counts as 1 rather than dividing by zero; a file that cannot be read leaves an empty strip.
TEST_F(VisualManagerTest, ImageStripFrames)
{
    TempDir dir("vm-strip");
    const std::u16string path = SolidPng(dir / "strip.png", 100, 20, RGB(1, 2, 3));
    CBCGPToolBarImages strip;
    CVisualManager::LoadImageStrip(strip, path.c_str(), 3);
    EXPECT_EQ(CSize(33, 20), strip.GetImageSize());
    CVisualManager::LoadImageStrip(strip, path.c_str(), 0);
    EXPECT_EQ(CSize(100, 20), strip.GetImageSize());
    CVisualManager::LoadImageStrip(strip, (dir / "missing.png").u16string().c_str(), 3);
    EXPECT_FALSE(strip.IsValid());
    EXPECT_EQ(CSize(0, 0), strip.GetImageSize());
    EXPECT_EQ(CRect(0, 0, 100, 20), CVisualManager::GetImageFileRect(path.c_str()));
}

// The right button-border strip counts its frames with "button_left"; the default skin's four state
// frames of 10 pixels each.
TEST_F(VisualManagerTest, ButtonStripsOfTheDefaultSkin)
{
    EXPECT_EQ(CSize(10, 10), vm->m_imgButtonRight.GetImageSize());
    EXPECT_EQ(4, vm->m_imgButtonRight.GetCount());
    EXPECT_EQ(4, vm->m_imgButtonTop.GetCount());
    EXPECT_EQ(3, vm->m_imgCheckStates.GetCount());
}

// The release drops the frame, caption-button and texture images, the caption font and the activation
// flags and keeps the button strips; refused while the system colours are being updated.
TEST_F(VisualManagerTest, ReleaseSkinAndLoadAgain)
{
    ASSERT_TRUE(vm->m_ctrlFrame[CVisualManager::kFrameCaption].IsValid());
    ASSERT_TRUE(vm->m_imgSysButtons[3].IsValid());
    ASSERT_FALSE(vm->m_fontCaption.IsNull());

    vm->m_bUpdatingColors = TRUE;
    vm->ReleaseSkin();
    EXPECT_TRUE(vm->m_ctrlFrame[CVisualManager::kFrameCaption].IsValid());
    vm->m_bUpdatingColors = FALSE;

    vm->m_mapActive.SetAt(reinterpret_cast<HWND>(vm), FALSE);
    vm->ReleaseSkin();
    EXPECT_FALSE(vm->m_ctrlFrame[CVisualManager::kFrameCaption].IsValid());
    EXPECT_FALSE(vm->m_ctrlFrameSource[CVisualManager::kFrameBottom].IsValid());
    EXPECT_FALSE(vm->m_imgSysButtons[3].IsValid());
    EXPECT_FALSE(vm->m_imgSysIconClose.IsValid());
    EXPECT_FALSE(vm->m_imgBackgroundTexture.IsValid());
    EXPECT_TRUE(vm->m_fontCaption.IsNull());
    EXPECT_EQ(0, vm->m_mapActive.GetCount());
    EXPECT_TRUE(vm->m_imgButtonTop.IsValid());
    EXPECT_TRUE(vm->m_imgDlgFrame[CVisualManager::kDlgTop].IsValid());

    vm->LoadCaptionButtons();
    vm->OnUpdateSystemColors();
    EXPECT_TRUE(vm->m_ctrlFrame[CVisualManager::kFrameCaption].IsValid());
    EXPECT_TRUE(vm->m_imgSysButtons[0].IsValid());
    EXPECT_TRUE(vm->m_imgSysIconClose.IsValid());
    EXPECT_FALSE(vm->m_fontCaption.IsNull());
    EXPECT_FALSE(vm->m_bUpdatingColors);
}
