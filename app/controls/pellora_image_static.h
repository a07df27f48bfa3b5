// CPelloraImageStatic: an owner-drawn static that shows one frame of a
// multi-frame skin picture over the parent's pixels and can step through the
// frames (busy indicators, progress pictures, status animations).
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/kit.h"

class CPelloraImageStatic : public CStatic
{
    DECLARE_DYNAMIC(CPelloraImageStatic)
public:
    static constexpr UINT_PTR kAnimationTimer = 101;

    CPelloraImageStatic();
    ~CPelloraImageStatic() override;

    // Loads the picture (nothing for an empty path) and sizes the control to
    // one frame, keeping its top-left corner or, with centre, its centre.
    void SetImage(int frameCount, const std::u16string& imagePath, bool centre);
    // Steps one frame every interval ms; called again, only the period changes.
    void StartAnimation(UINT interval);
    // Back to frame 0, timer gone.
    void StopAnimation();
    void SetBackgroundColor(COLORREF colour, bool transparent);
    void Show(int showCommand) { ShowWindow(showCommand); }

    int GetFrameIndex() const { return m_nFrameIndex; }
    int GetFrameCount() const { return m_nFrameCount; }
    bool HasImage() const { return m_bHasImage; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnTimer(UINT_PTR id);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseCache();

    int m_nFrameIndex = 0;
    int m_nFrameCount = 0;
    CBCGPToolBarImages m_strip;
    bool m_bHasImage = false;
    bool m_bTransparent = true;
    COLORREF m_clrBackground;
    // The parent's pixels under the control, captured at the first paint.
    std::unique_ptr<CDC> m_pBackgroundCache;
    CBitmap m_cacheBitmap;
    CBitmap* m_pPreviousBitmap = nullptr;
};
