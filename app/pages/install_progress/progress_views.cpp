/*
 * Connects a controller, which knows its items by index, with the progress panels of a dialog,
 * which have control ids. GetControlId turns an index into an id, and the progress calls hand that
 * id to Bar, which the derived view implements to find the panel. When Bar gives null, the call
 * does nothing. The two free functions dress the buttons and a progress panel with skin values
 * while a dialog is being set up.
 */
#include "pages/install_progress/progress_views.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "skin/skin_resources.h"

namespace
{
constexpr COLORREF kTextInfo = RGB(228, 247, 252);
} // namespace

CProgressViewPart::CProgressViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids)
    : CViewPart(dialog, templateId), m_ids(std::move(ids))
{
}

// The index is the position in the id list given to the constructor, so that list must follow the
// order of the controller's item enum. An index outside it asserts and yields 0.
int CProgressViewPart::GetControlId(int index)
{
    if (index >= 0 && index < int(m_ids.size()))
        return m_ids[size_t(index)];
    ASSERT_AS(false, "0");
    return 0;
}

void CProgressViewPart::SetProgressText(int id, const char16_t* text)
{
    if (CPelloraProgressBar* bar = Bar(id))
        bar->SetText(text != nullptr ? text : u"");
}

void CProgressViewPart::SetProgress(int id, uint64_t total, uint64_t done, uintptr_t word,
                                    const char16_t* caption, int fifth, int)
{
    CPelloraProgressBar* bar = Bar(id);
    if (bar == nullptr)
        return;
    // The bar never shows more than its total; the counts stay within what it can draw.
    total = std::min(total, uint64_t(INT64_MAX));
    // The total is cut to INT64_MAX first, so bounding done by it makes both casts below fit:
    // total 100 with done 120 draws 100 of 100.
    done = std::min(done, total);
    // The word carries a text pointer as an integer; 0 becomes a null pointer.
    bar->SetProgress(int64_t(total), int64_t(done), caption, reinterpret_cast<const char16_t*>(word), fifth);
}

std::u16string CProgressViewPart::GetProgressText(int id, int status, const char16_t* text)
{
    CPelloraProgressBar* bar = Bar(id);
    return bar != nullptr ? bar->FormatText(ZEVSTATUS(uint32_t(status)), text != nullptr ? text : u"")
                          : std::u16string();
}

void CProgressViewPart::HideProgress(int id)
{
    if (CPelloraProgressBar* bar = Bar(id))
        bar->Show(SW_HIDE);
}

void CProgressViewPart::ShowProgress(int id)
{
    if (CPelloraProgressBar* bar = Bar(id))
        bar->Show(SW_SHOW);
}

void SetUpSkinButtons(CDlgControlHandler& view, std::initializer_list<CPelloraButton*> buttons, int anchors)
{
    for (CPelloraButton* button : buttons)
    {
        SkinPushButton(*button);
        TranslateWindowText(*button);
        view.RegisterButton(button, anchors, nullptr, 21);
    }
}

void SetUpItemBar(CDlgControlHandler& view, CPelloraProgressBar& bar)
{
    view.RegisterInfoText(&bar, 17, 0, 9, SkinColor("text_info", kTextInfo), 1,
                          g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr, 21);
    bar.SetMaxCaptionLength(300); // file names are long
    bar.SetShowRemainingTime(false);
}
