// The skinned grid's own cells: a push button painted like a skinned button,
// a progress bar with its percentage or sizes and remaining time, one frame of
// a skin picture with the grid's delayed tooltip, and the change report of
// cells edited in place. Button and edited cells report to the grid's parent
// through PLM_GRIDBUTTON_CLICKED and PLM_GRIDCOMBO_CHANGED
// (pellora_grid_ctrl.h). UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/time_estimator.h"
#include "skin/pellora_text_renderer.h"
#include "ui/kit.h"
#include "ui/kit_grid.h"

class CButtonItem : public CBCGPGridItem
{
    DECLARE_DYNCREATE(CButtonItem)
public:
    // For the framework: no caption, an unstyled renderer.
    CButtonItem();
    // The caption is the cell's value; data goes with PLM_GRIDBUTTON_CLICKED.
    CButtonItem(const CString& caption, DWORD_PTR data);

    DWORD_PTR GetClickData() const { return m_clickData; }
    BOOL IsPressed() const { return m_bButtonIsDown; }
    // The button stands this far inside its cell, its caption at least kCaptionPadding inside the
    // button; GetFitWidth is the cell width that shows the caption whole (dc: any of the grid's).
    static constexpr int kButtonInset = 10;
    static constexpr int kCaptionPadding = 8;
    int GetFitWidth(CDC& dc);
    CPelloraTextRenderer& GetTextRenderer() { return m_textRenderer; }

    void OnDrawValue(CDC* dc, CRect rect) override;
    CWnd* CreateInPlaceEdit(CRect, BOOL&) override { return nullptr; }
    BOOL OnClickValue(UINT message, CPoint point) override;
    BOOL OnSetCursor() const override { return FALSE; }

private:
    void DrawClassic(CDC* dc, CRect rect);

    DWORD_PTR m_clickData = 0;
    CPelloraTextRenderer m_textRenderer;
};

class CProgressItem : public CBCGPGridItem
{
    DECLARE_DYNAMIC(CProgressItem)
public:
    // 0: the percentage beside the bar; 1: sizes and remaining time under it; 2: the percentage under it.
    enum
    {
        kPercentBeside = 0,
        kSizesAndTime = 1,
        kPercentUnder = 2,
    };
    // Under the bar: the text's right edge kTextInset pixels further in than the bar's (4 inside the
    // cell), and kTextGap pixels between the bar and the text.
    static constexpr int kTextInset = 2;
    static constexpr int kTextGap = 2;
    // The clock feeds the remaining-time estimate (tests); null for the tick counter.
    CProgressItem(std::int64_t done, std::int64_t total, int mode, TimeEstimator::CLOCK clock = nullptr);

    // Feeds the estimate (when done is not 0) and shows done.
    void SetProgress(std::int64_t done);
    void SetTotal(std::int64_t total) { m_total = total; }
    std::int64_t GetTotal() const { return m_total; }
    std::int64_t GetDone() const { return GetValue().GetInteger(); }
    int GetMode() const { return m_mode; }

    // What the cell shows for done of total: "25%", or the two sizes and "(h:mm:ss)". A total of 0 or
    // less shows 0 %.
    static CString FormatText(std::int64_t done, std::int64_t total, int mode, int remainingSeconds);
    CString GetText();

    void OnDrawValue(CDC* dc, CRect rect) override;
    CWnd* CreateInPlaceEdit(CRect, BOOL&) override { return nullptr; }

private:
    std::unique_ptr<TimeEstimator> m_estimator;
    std::int64_t m_total;
    int m_mode;
};

class CImageItem : public CBCGPGridItem
{
public:
    // The picture's frames lie side by side; frameIndex is the one shown. A file that does not load
    // leaves the strip empty and the cell shows only its background.
    CImageItem(int frameCount, const CString& imagePath, int frameIndex);

    int GetFrameIndex() const { return m_frameIndex; }
    void SetFrameIndex(int frame);
    const CBCGPToolBarImages& GetStrip() const { return m_strip; }

    void OnDrawValue(CDC* dc, CRect rect) override;
    // Empty until the grid's delay passed on this cell; then the text value, once.
    CString GetValueTooltip() override;

protected:
    CBCGPToolBarImages m_strip;
    int m_frameIndex;
};

// A cell edited in place (a drop-down of options) that tells the grid's parent of every accepted value.
class CComboItem : public CBCGPGridItem
{
public:
    explicit CComboItem(const _variant_t& value = _variant_t(), DWORD_PTR data = 0)
        : CBCGPGridItem(value, data)
    {
    }
    BOOL OnUpdateValue() override;
};
