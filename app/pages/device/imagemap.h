// CImagemap: the clickable world map of the device-contents page and of the
// basic install wizard. It holds two pictures of one size: a mask in which
// every region is filled with its own colour (the sea 0x201F23, the outside
// white) and the picture shown, and the coasts and borders drawn over the
// picture at the screen's resolution when a lines file lies beside the mask
// (map_lines.h). A click or hover reads the mask pixel under the
// mouse; colouring a region recolours, inside its bounds, exactly the shown
// pixels whose mask pixel has the region's colour. It reports hover and clicks
// to its parent with the registered messages WM_HSSELECTED, WM_HSSELECTED2,
// WM_HSSELECTED3 and WM_HSHOVERED (wParam the hotspot id, lParam a POINT* in
// the map's client coordinates, valid during the call), zooms with the wheel
// or by program, and pans by dragging, with a short animation. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "pages/device/map_desc.h"
#include "ui/controls.h"

// The registered message ids (registered on first use).
UINT MapMessageSelected();
UINT MapMessageSelected2();
UINT MapMessageSelected3();
UINT MapMessageHovered();

class CImagemap : public CStatic
{
    DECLARE_DYNAMIC(CImagemap)
public:
    static constexpr UINT_PTR TIMER_ZOOM = 2222;
    static constexpr UINT_PTR TIMER_COLOURING = 2223;
    static constexpr COLORREF kSeaColour = 0x201F23;

    CImagemap();
    ~CImagemap() override;

    // Reads both pictures; a new load drops the hotspots of the previous one
    // and the next paint sets the drawing up again. False when a picture
    // could not be read (what was read so far stays).
    bool Load(const std::u16string& maskPath, const std::u16string& picturePath, uint32_t version);
    void SetStateColour(int32_t state, COLORREF colour);
    // The owner keeps the record alive while the map holds it (until the next Load).
    void AddHotspot(HOTSPOT* hotspot);
    void SetRegionState(int32_t id, int32_t state);
    // The states of the regions shown, as set since the last Load.
    std::set<int32_t> GetShownStates() const;
    void ZoomTo(double scale, POINT* point, bool fitColoured, bool wholeMap);
    double GetZoom() const { return m_scaleX; }

    // -1 outside the picture or on white, 0 the sea or a colour no hotspot has, else the hotspot id.
    int HitTest(CPoint client) const;

    // The handlers; the page views call them too for messages that reach them over the map.
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // State, for the owners and tests.
    bool IsReady() const { return m_ready; }
    bool IsAnimating() const { return m_animating; }
    CSize GetPictureSize() const { return CSize(m_picW, m_picH); }
    CRect GetViewRect() const { return m_viewRect; }
    CRect GetTargetRect() const { return m_targetRect; }
    CRect GetFitRect() const { return m_fitRect; }
    // The shown picture's pixel (COLORREF); CLR_INVALID outside.
    COLORREF GetPicturePixel(int x, int y) const;
    // Runs the progressive colouring and the zoom animation to their end at once.
    void FinishAnimations();

protected:
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct PICTURES;
    void FirstPaint();
    void Draw(CDC& dc);
    void DrawLines(CDC& dc);
    void Recolour(const HOTSPOT& hotspot, COLORREF colour);
    COLORREF StateColour(int32_t state) const;
    COLORREF RolloverColour(COLORREF colour) const;
    void ComputeFitRect(bool setTarget);
    CRect Clamp(CRect r) const;
    void StartZoomAnimation();
    void Send(UINT message, int id, CPoint point);
    void MouseLeft(CPoint point);
    CPoint ToPicture(CPoint client) const;

    bool m_ready = false;
    bool m_mouseInside = false;
    bool m_painted = false;
    std::map<int32_t, HOTSPOT*>::iterator m_colouringPos;
    double m_zoomMax = 0.7;
    double m_zoomStep = 0.001;
    int m_rolloverOffset = 20;
    uint32_t m_version = 0;
    std::u16string m_maskPath;
    std::unique_ptr<PICTURES> m_pictures;
    int m_picW = 0;
    int m_picH = 0;
    std::set<COLORREF> m_maskColours;
    CRect m_clientRect{0, 0, 0, 0};
    std::map<int32_t, COLORREF> m_stateColours;
    std::map<int32_t, int32_t> m_hotspotStates;
    std::map<int32_t, COLORREF> m_hotspotColours;
    std::map<COLORREF, int32_t> m_colourToHotspot;
    int m_lastHoverId = -1;
    bool m_dragging = false;
    bool m_dragged = false;
    CPoint m_dragPoint{0, 0};
    CRect m_viewRect{0, 0, 0, 0};
    CRect m_targetRect{0, 0, 0, 0};
    double m_fitScale = 1.0;
    CRect m_fitRect{0, 0, 0, 0};
    HOTSPOT* m_hovered = nullptr;
    std::map<int32_t, HOTSPOT*> m_hotspots;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_animating = false;
    bool m_colouring = false; // the progressive colouring runs
};
