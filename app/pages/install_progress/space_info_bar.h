// CSpaceInfoBar: the storage bar of the install wizard. It draws how the
// device's space is used now and after the planned install (reserved, current
// content, the increment, the free space left, and an overflow zone when the
// choice does not fit), and reports a size text for the part under the mouse
// to its parent with PLM_UPDATESIZEINFO.
//
// The layout and the texts are computed apart from the window
// (SPACE_BAR_LAYOUT, SpaceBarText), so they are tested without one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "install_model/install_size_info.h"
#include "ui/controls.h"
#include "ui/types.h"

// The parts of the bar, in drawing order.
enum SPACE_BAR_PART : int
{
    SPACE_PART_NONE = -1,
    SPACE_PART_RESERVED = 0,
    SPACE_PART_CURRENT = 1,
    SPACE_PART_INCREMENT = 2,
    SPACE_PART_FREE_AFTER = 3,
    SPACE_PART_OVERFLOW = 4,
    SPACE_PART_FRAME = 5, // inside the control, on the bar's one-pixel frame
};

struct SPACE_BAR_LAYOUT
{
    static constexpr int kOverflowWidth = 50;

    RECT bar{};      // inside the black frame
    RECT parts[5]{}; // reserved, current, increment, free-after, overflow

    // The layout of summary in a client rectangle; a total of 0 leaves every
    // part empty.
    static SPACE_BAR_LAYOUT Compute(const INSTALL_SIZE_INFO& summary, const RECT& client);
    SPACE_BAR_PART HitTest(POINT point, const RECT& client) const;
};

// What the texts need: a translation and the size formatter.
struct SPACE_BAR_TEXTS
{
    std::function<std::u16string(const std::u16string&)> translate;
    std::function<std::u16string(int64_t)> formatSize;
};

// The text reported for the part under the pointer.
std::u16string SpaceBarText(const INSTALL_SIZE_INFO& summary, SPACE_BAR_PART part,
                            const SPACE_BAR_TEXTS& texts);
// The summary as the bar keeps it: sizes beyond 50 GiB replaced.
INSTALL_SIZE_INFO LimitSpaceSummary(const INSTALL_SIZE_INFO& summary);

class CSpaceInfoBar : public CStatic
{
public:
    CSpaceInfoBar();
    ~CSpaceInfoBar() override;

    void SetSpaceSummary(const INSTALL_SIZE_INFO& summary);
    const INSTALL_SIZE_INFO& GetSpaceSummary() const { return m_summary; }
    const std::u16string& GetInfoText() const { return m_infoText; }
    SPACE_BAR_LAYOUT GetLayout();
    // Tests and the parent's defaults: the texts (the shell's by default).
    void SetTexts(const SPACE_BAR_TEXTS& texts) { m_texts = texts; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void OnMouseMove(POINT point);
    void OnLButtonDown();
    void Report(const std::u16string& text);

    INSTALL_SIZE_INFO m_summary;
    std::u16string m_infoText;
    bool m_tracking = false;
    SPACE_BAR_TEXTS m_texts;
};
