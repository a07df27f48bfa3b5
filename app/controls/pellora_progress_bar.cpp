/*
 * Turns raw progress figures into a bar position and a line of text, and switches the panel
 * between that view and plain text. SetProgress brings back the bar if a text had hidden it,
 * scales the range, feeds the estimator and then sets the label's text; SetText and FormatText
 * hide the bar and clear m_bShown. That flag links the two: the next SetProgress after a text sees
 * it cleared and restarts the time estimate.
 */
#include "controls/pellora_progress_bar.h"

#include <algorithm>

#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"

IMPLEMENT_DYNAMIC(CPelloraProgressBar, CPelloraLabel)

namespace
{
// A caption longer than the panel allows keeps all but two of the allowed
// characters and ends in "..": 38 of the default 40.
constexpr size_t kCutMarkLength = 2;

std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

bool Present(const char16_t* text)
{
    return text != nullptr && *text != u'\0';
}
} // namespace

CPelloraProgressBar::CPelloraProgressBar(int textMode) : m_nProgressTextMode(textMode) {}

CPelloraProgressBar::~CPelloraProgressBar()
{
    m_estimator.Reset();
}

void CPelloraProgressBar::ShowParts(bool show)
{
    const int cmd = show ? SW_SHOW : SW_HIDE;
    if (m_bHasImage)
        m_picture.ShowWindow(cmd);
    m_bar.ShowWindow(cmd);
}

void CPelloraProgressBar::ShowIfHidden()
{
    if (m_bShown)
        return;
    m_estimator.Reset();
    ShowParts(true);
    m_bShown = true;
}

void CPelloraProgressBar::SetRange(int64_t range)
{
    if (range == m_nRange)
        return;
    m_nRange = range;
    m_nDivisor = 1;
    // A range of 123456 ends with divisor 1000 and bar maximum 123; done = 61728 then puts the bar
    // at 61.
    while (m_nRange / m_nDivisor > kBarMaximum)
        m_nDivisor *= 10;
    m_nScaledMax = int(m_nRange / m_nDivisor);
    m_bar.SetRange32(0, m_nScaledMax);
}

std::u16string CPelloraProgressBar::Figure(int64_t total, int64_t done, const char16_t* unit) const
{
    switch (m_nProgressTextMode)
    {
    case kSizes:
    {
        if (total == 0)
            return std::u16string();
        std::u16string a, b;
        CMainAppControl::FormatSize(a, done, 0);
        CMainAppControl::FormatSize(b, total, 0);
        return a + u"/" + b;
    }
    case kCounts:
    {
        const char16_t* translated = CMainAppControl::TranslateText(unit ? unit : u"");
        return Ascii(std::to_string(done)) + u"/" + Ascii(std::to_string(total)) + u" " +
               (translated ? translated : u"") + u" ";
    }
    // The product is taken in 128 bits because done * 100 can overflow 64. The result is cut, not
    // rounded: 2 of 3 gives 66%.
    default:
    {
        // The share's low 32 bits, as the figure always showed them.
        const int percent =
            total == 0 ? 0 : int(uint32_t(uint64_t(int64_t(static_cast<__int128>(done) * 100 / total))));
        return Ascii(std::to_string(percent)) + u"%";
    }
    }
}

void CPelloraProgressBar::SetProgress(int64_t total, int64_t done, const char16_t* prefix,
                                      const char16_t* caption, int64_t extra, const char16_t* unit)
{
    ShowIfHidden();
    // extra lengthens the bar and the estimate but not the figure: total 100, extra 50 and done 75
    // show a half-full bar beside 75%.
    SetRange(total + extra);
    if (done != 0)
        m_estimator.AddProgress(done, total + extra);
    m_bar.SetPos(int(done / m_nDivisor));

    std::u16string head;
    if (Present(caption))
    {
        std::u16string cut(caption);
        // The floor of 2 keeps allowed - kCutMarkLength from wrapping below zero; with a limit of
        // 2, a longer caption becomes just "..".
        const size_t allowed = size_t(std::max(m_nMaxCaptionLength, int(kCutMarkLength)));
        if (cut.size() > allowed)
            cut = cut.substr(0, allowed - kCutMarkLength) + u"..";
        // A prefix shares the caption's line; without one the figure moves to the next line. With
        // no caption the prefix is dropped too.
        head = Present(prefix) ? std::u16string(prefix) + u" " + cut : cut + u"\n";
    }
    std::u16string text = head + u" " + Figure(total, done, unit);
    if (m_bShowRemainingTime)
        text += u" " + m_estimator.FormatRemaining();
    // The base class must be named: this class's own SetText hides the label's overloads.
    CPelloraLabel::SetText(text, CPelloraTextRenderer::kTranslateKeys);
}

void CPelloraProgressBar::SetText(const std::u16string& text)
{
    ShowParts(false);
    CPelloraLabel::SetText(text, CPelloraTextRenderer::kTranslateKeys);
    m_bShown = false;
}

std::u16string CPelloraProgressBar::FormatText(const ZEVSTATUS& status, const std::u16string& detail)
{
    const std::u16string key = CMainAppControl::GetStatusString(status);
    ShowParts(false);
    const char16_t* translated = CMainAppControl::TranslateText(key);
    std::u16string shown = translated ? translated : key;
    std::u16string text = shown;
    if (!detail.empty())
        text += u"\n\n" + detail;
    CPelloraLabel::SetText(text, CPelloraTextRenderer::kTranslateKeys);
    m_bShown = false;
    return shown;
}

BOOL CPelloraProgressBar::Show(int showCommand)
{
    ShowWindow(showCommand);
    m_bar.ShowWindow(showCommand);
    if (m_bHasImage)
        m_picture.ShowWindow(showCommand);
    Invalidate(TRUE);
    return TRUE;
}
