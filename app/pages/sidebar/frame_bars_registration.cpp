#include "pages/sidebar/frame_bars_registration.h"

#include "pages/sidebar/bar_host.h"
#include "pages/sidebar/bar_views.h"
#include "pages/sidebar/status_line_control.h"
#include "pages/sidebar/top_toolbar_control.h"

void RegisterFrameBars(FRAME_BARS& bars)
{
    // Each bar's view part owns the controller made on it; the controller starts when the bar is created.
    bars.makeTopToolbar = [](CWnd* frame, UINT id) -> std::unique_ptr<CWnd>
    {
        auto toolbar = std::make_unique<CTopToolbar>();
        new TopToolbarControl(toolbar->GetView(), std::make_unique<CBarShellHost>());
        if (!toolbar->CreateBar(frame, id))
            return nullptr;
        return toolbar;
    };
    bars.makeStatusLine = [](CWnd* frame, UINT id) -> std::unique_ptr<CWnd>
    {
        auto status = std::make_unique<CStatusLine>();
        new StatusLineControl(status->GetView(), std::make_unique<CBarShellHost>());
        if (!status->CreateBar(frame, id))
            return nullptr;
        return status;
    };
    bars.layout = [](CWnd& bar)
    {
        if (auto* toolbar = dynamic_cast<CTopToolbar*>(&bar))
            toolbar->Layout();
        else if (auto* status = dynamic_cast<CStatusLine*>(&bar))
            status->Layout();
    };
    bars.statusLineHeight = CStatusLine::kHeight;
}
