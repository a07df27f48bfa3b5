/*
 * Fills the page factory's side bar entry with the CSideBar class and a callback that gives a new
 * view its controller, backed by a freshly made program host.
 */
#include "pages/sidebar/sidebar_page.h"

#include "pages/framework/page_factory.h"
#include "pages/sidebar/sidebar_control.h"
#include "pages/sidebar/sidebar_shell_host.h"
#include "pages/sidebar/sidebar_view.h"

namespace
{
void MakeSideBarControl(CWnd* view)
{
    auto* sideBar = static_cast<CSideBar*>(view);
    // Attaches itself; the view owns it.
    new CSideBarControl(sideBar->GetView(), std::make_unique<CSideBarShellHost>());
}
} // namespace

void RegisterSideBarPage()
{
    RegisterPageView(PAGE_VIEW_SIDEBAR, false, RUNTIME_CLASS(CSideBar), &MakeSideBarControl);
}
