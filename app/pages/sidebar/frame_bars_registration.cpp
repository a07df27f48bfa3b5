#include "pages/sidebar/frame_bars_registration.h"

#include "pages/sidebar/bar_host.h"
#include "pages/sidebar/bar_views.h"
#include "pages/sidebar/status_line_control.h"
#include "pages/sidebar/top_toolbar_control.h"

namespace
{
// A bar with its controller on the shell's host; the bar's view part owns the
// controller, which starts when the bar is created.
template <class BAR, class CONTROL> std::unique_ptr<CWnd> MakeBar(CWnd* frame, UINT id)
{
    auto bar = std::make_unique<BAR>();
    new CONTROL(bar->GetView(), std::make_unique<CBarShellHost>());
    if (!bar->CreateBar(frame, id))
        return nullptr;
    return bar;
}
} // namespace

void RegisterFrameBars(FRAME_BARS& bars)
{
    bars.makeTopToolbar = &MakeBar<CTopToolbar, TopToolbarControl>;
    bars.makeStatusLine = &MakeBar<CStatusLine, StatusLineControl>;
    bars.layout = [](CWnd& bar)
    {
        if (auto* toolbar = dynamic_cast<CTopToolbar*>(&bar))
            toolbar->Layout();
        else if (auto* status = dynamic_cast<CStatusLine*>(&bar))
            status->Layout();
    };
    bars.statusLineHeight = CStatusLine::kHeight;
}
