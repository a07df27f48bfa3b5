// Set-up of the view-part tests: the program's module, default skin and visual
// manager (the window tests' fixture), and a page made
// from a template whose busy picture the view part binds.
#pragma once

#include <memory>
#include <string>

#include "../pages_windows/program_fixture.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "pages/framework/modal_dialog.h"

namespace handler_test
{
using namespace windows_test;

constexpr UINT kTemplate = 9801;
constexpr int kBusy = 1001;
// 468 x 300 dialog units: 702 x 488 pixels.
const DialogTemplateRegistrar
    s_template({kTemplate,
                468,
                300,
                WS_POPUP,
                0,
                u"",
                u"Microsoft Sans Serif",
                8,
                {{kBusy, u"Static", u"", 440, 12, 16, 16, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW}}});

class TestPage : public CPageBase
{
public:
    TestPage() : CPageBase(kTemplate, &Main()) {}
    void DoDataExchange(CDataExchange* dx) override
    {
        CPageBase::DoDataExchange(dx);
        GetViewPart().AttachBusyIndicator(dx, kBusy, SkinImageFrames("waiting", 8),
                                          SkinImagePath("waiting").c_str(),
                                          CDlgItemResizer::kRight | CDlgItemResizer::kTop);
    }
    BOOL OnInitDialog() override
    {
        GetViewPart().SetOwner(this);
        return CPageBase::OnInitDialog();
    }
};

class HandlerSuite : public SkinnedSuite
{
protected:
    void SetUp() override
    {
        page = std::make_unique<TestPage>();
        ASSERT_TRUE(page->Create(kTemplate, &Main()));
        page->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
    }
    CDlgControlHandler& Part() { return page->GetViewPart(); }

    std::unique_ptr<TestPage> page;
};
} // namespace handler_test
