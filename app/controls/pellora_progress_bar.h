// CPelloraProgressBar: the progress area of progress popups and pages: a text
// (caption, optional prefix, a percentage, two sizes or two counts with a
// unit, optionally the remaining time) above a bar, with an optional animated
// picture. Plain texts and status messages show in the same place, the bar
// hidden. The panel itself is the label that shows the text.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/status/zevstatus.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "shell/time_estimator.h"

class CPelloraProgressBar : public CPelloraLabel
{
    DECLARE_DYNAMIC(CPelloraProgressBar)
public:
    // Kinds of progress figure.
    static constexpr int kSizes = 1;
    static constexpr int kPercent = 2;
    static constexpr int kCounts = 3;
    // The bar's upper bound at most; larger ranges are divided by a power of ten.
    static constexpr int64_t kBarMaximum = 999;

    explicit CPelloraProgressBar(int textMode);
    ~CPelloraProgressBar() override;

    // Shows the bar (restarting the remaining-time estimate after a text) and
    // the text built from the figures. Null prefix, caption and unit are absent.
    void SetProgress(int64_t total, int64_t done, const char16_t* prefix, const char16_t* caption,
                     int64_t extra = 0, const char16_t* unit = nullptr);
    // A plain text (translation keys translated), bar and picture hidden.
    void SetText(const std::u16string& text);
    // The status's translated text (and the detail below it), bar and picture
    // hidden; returns the translated text.
    std::u16string FormatText(const ZEVSTATUS& status, const std::u16string& detail);
    // Panel, bar and picture (when used) together.
    BOOL Show(int showCommand);
    // Restarts the remaining-time estimate.
    void Reset() { m_estimator.Reset(); }

    // The parts the owner binds to its template items and styles.
    CPelloraImageStatic& GetPicture() { return m_picture; }
    CProgressCtrl& GetBar() { return m_bar; }
    // The owner sets it after loading the picture.
    void SetHasImage(bool hasImage) { m_bHasImage = hasImage; }
    void SetShowRemainingTime(bool show) { m_bShowRemainingTime = show; }
    // Captions longer than this are cut to two fewer characters and ".." (40 by default).
    void SetMaxCaptionLength(int length) { m_nMaxCaptionLength = length; }
    TimeEstimator& GetEstimator() { return m_estimator; }

    int64_t GetRange() const { return m_nRange; }
    int64_t GetDivisor() const { return m_nDivisor; }
    int GetScaledMax() const { return m_nScaledMax; }
    bool IsProgressShown() const { return m_bShown; }

protected:
    void SetRange(int64_t range);
    void ShowIfHidden();

private:
    void ShowParts(bool show);
    std::u16string Figure(int64_t total, int64_t done, const char16_t* unit) const;

    CPelloraImageStatic m_picture;
    CProgressCtrl m_bar;
    bool m_bHasImage = false;
    int m_nMaxCaptionLength = 40;
    bool m_bShowRemainingTime = false;
    TimeEstimator m_estimator;
    int64_t m_nRange = 0;
    // 64-bit: a range near the 64-bit limit needs a divisor past 32 bits.
    int64_t m_nDivisor = 1;
    int m_nScaledMax = 0;
    bool m_bShown = false;
    int m_nProgressTextMode;
};
