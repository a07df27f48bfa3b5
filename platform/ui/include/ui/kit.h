// The control kit's drawing bases: image strips, the nine-slice renderer, the draw manager,
// global colour data and the visual manager with the hook points the layer's widgets call.
#pragma once

#include "ui/collections.h"
#include "ui/gdi.h"
#include "ui/wnd.h"

#include <cstddef>
#include <memory>
#include <vector>

class QImage;

// Loads PNG and BMP files with their alpha, as 32-bit bitmaps; null image when the file cannot be read.
class CImageFile
{
public:
    // Backslashes in the path read as separators.
    static BOOL Load(LPCTSTR path, CBitmap& out);
    static BOOL Save(const CBitmap& bitmap, LPCTSTR path);
    // Decodes the file ahead of its loads, which then share its pixels, when its picture has at most
    // maxPixels pixels; any thread. FALSE when nothing was decoded.
    static BOOL Preload(LPCTSTR path, int maxPixels);
};

// A strip of equally sized frames cut from one image.
class CBCGPToolBarImages : public CObject
{
    DECLARE_DYNAMIC(CBCGPToolBarImages)
public:
    CBCGPToolBarImages();
    ~CBCGPToolBarImages() override;
    // Replaces what the strip held; false (and an empty strip) when the file cannot be read.
    BOOL Load(LPCTSTR path);
    BOOL LoadStr(LPCTSTR path) { return Load(path); }
    void SetImageSize(SIZE frame);
    CSize GetImageSize() const { return m_frame; }
    CSize GetBitmapSize() const;
    int GetCount() const;
    BOOL IsValid() const;
    void Clear();
    BOOL CopyTo(CBCGPToolBarImages& dest) const;

    enum ImageAlignHorz
    {
        ImageAlignHorzLeft = 0,
        ImageAlignHorzCenter = 1,
        ImageAlignHorzRight = 2,
        ImageAlignHorzStretch = 3,
    };
    enum ImageAlignVert
    {
        ImageAlignVertTop = 0,
        ImageAlignVertCenter = 1,
        ImageAlignVertBottom = 2,
        ImageAlignVertStretch = 3,
    };
    // Draws frame 'index' into rect with the alignments; srcRect (empty = whole frame) picks part of it.
    BOOL DrawEx(CDC* dc, CRect rect, int index, ImageAlignHorz horz = ImageAlignHorzLeft,
                ImageAlignVert vert = ImageAlignVertTop, CRect srcRect = CRect(0, 0, 0, 0), BYTE alpha = 255);
    BOOL DrawEx(CDC* dc, CRect rect, int index, int horz, int vert, CRect srcRect = CRect(0, 0, 0, 0),
                BYTE alpha = 255)
    {
        return DrawEx(dc, rect, index, ImageAlignHorz(horz), ImageAlignVert(vert), srcRect, alpha);
    }
    BOOL m_bIsDrawOnGlass = FALSE;

private:
    std::unique_ptr<QImage> m_image;
    CSize m_frame;
};

struct CBCGPControlRendererParams
{
    CBCGPControlRendererParams() = default;
    CBCGPControlRendererParams(LPCTSTR path, const CRect& imageRect, const CRect& corners,
                               const CRect& sides = CRect(), const CRect& interior = CRect())
        : m_strBmpResID(path ? path : u""), m_rectImage(imageRect), m_rectCorners(corners),
          m_rectSides(sides), m_rectInter(interior)
    {
    }
    std::u16string m_strBmpResID;
    CRect m_rectImage;   // the part of the bitmap used (its height over the frame count gives the frames)
    CRect m_rectCorners; // corner widths and heights: left, top, right, bottom
    CRect m_rectSides;
    CRect m_rectInter;
};

// Nine-slice drawing: fixed corners, stretched edges and centre.
class CBCGPControlRenderer : public CObject
{
    DECLARE_DYNAMIC(CBCGPControlRenderer)
public:
    CBCGPControlRenderer();
    ~CBCGPControlRenderer() override;
    // False when the image cannot be read.
    BOOL Create(const CBCGPControlRendererParams& params, BOOL flipH = FALSE);
    void CleanUp();
    BOOL CopyTo(CBCGPControlRenderer& dest) const;
    const CBCGPControlRendererParams& GetParams() const { return m_params; }
    BOOL IsValid() const { return m_image != nullptr; }
    // Draws frame 'index' (frames stacked vertically, each m_rectImage high) into rect.
    void Draw(CDC* dc, CRect rect, UINT index = 0, BYTE alpha = 255);
    void DrawFrame(CDC* dc, CRect rect, UINT index = 0, BYTE alpha = 255) { Draw(dc, rect, index, alpha); }

private:
    CBCGPControlRendererParams m_params;
    std::unique_ptr<QImage> m_image;
};

class CBCGPDrawManager
{
public:
    explicit CBCGPDrawManager(CDC& dc) : m_dc(dc) {}
    // bHorz true: colour bands run horizontally, start at the bottom and finish at the top (kit order);
    // false: from left (start) to right (finish). The flat parts widen the start/finish ends in percent.
    void FillGradient(CRect rect, COLORREF start, COLORREF finish, BOOL bHorz = TRUE,
                      int startFlatPercent = 0, int endFlatPercent = 0);
    BOOL DrawRect(CRect rect, COLORREF fill, COLORREF line);
    // Scales each pixel's colour by percent (below 100 darker, above lighter), within the clip.
    BOOL HighlightRect(CRect rect, int percent = -1, COLORREF transparent = COLORREF(-1), int tolerance = 0,
                       COLORREF blend = COLORREF(-1));

private:
    CDC& m_dc;
};

// Process-wide colours and display facts the kit's drawing reads.
struct BCGPGLOBAL_DATA
{
    COLORREF clrBarText = RGB(0, 0, 0);
    COLORREF clrBarFace = RGB(240, 240, 240);
    COLORREF clrBarShadow = RGB(160, 160, 160);
    COLORREF clrBarDkShadow = RGB(105, 105, 105);
    COLORREF clrBarHilite = RGB(255, 255, 255);
    COLORREF clrBarLight = RGB(227, 227, 227);
    COLORREF clrBtnText = RGB(0, 0, 0);
    COLORREF clrBtnFace = RGB(240, 240, 240);
    COLORREF clrHotText = RGB(0, 102, 204);
    CBrush brBarFace;
    int m_nBitsPerPixel = 32;
    BOOL m_bIsHighContrast = FALSE;
    BOOL IsHighContastMode() const { return m_bIsHighContrast; }
    BOOL DwmIsCompositionEnabled() const { return FALSE; }
    // The caption font of the non-client metrics.
    BOOL GetNonClientMetrics(LOGFONT& captionFont) const;
    void UpdateSysColors();
    // Registers a window class name; the layer makes plain windows for unknown class names.
    CString RegisterWindowClass(LPCTSTR prefix) { return CString(prefix); }
};
BCGPGLOBAL_DATA& GetGlobalData();
#define globalData (GetGlobalData())

// Kit classes the hooks name; they come with the bars, tabs, splitter, popups and links that use them.
class CBCGPBaseControlBar;
class CBCGPToolbarComboBoxButton;
class CBCGPBaseTabWnd;
class CBCGPSplitterWnd;
class CBCGPPopupWindow;
class CBCGPURLLinkButton;
class CBCGPRibbonProgressBar;
struct BCGP_GRID_COLOR_DATA;

// The drawing hook object: one manager per process; the kit's widgets call its hooks to paint.
class CBCGPVisualManager : public CCmdTarget
{
    DECLARE_DYNCREATE(CBCGPVisualManager)
public:
    CBCGPVisualManager(BOOL temporary = FALSE);
    ~CBCGPVisualManager() override;

    // Makes a manager of the class the default one; the old one is deleted.
    static void SetDefaultManager(const CRuntimeClass* rc);
    // The current manager; a base manager is made when none is set.
    static CBCGPVisualManager* GetInstance();
    static void DestroyInstance();
    BOOL IsTemporary() const { return m_bIsTemporary; }

    virtual void OnUpdateSystemColors();
    // Bars, combo boxes, tabs, splitters.
    virtual void OnFillBarBackground(CDC* dc, CBCGPBaseControlBar* bar, CRect rectClient, CRect rectClip,
                                     BOOL ncArea = FALSE);
    virtual void OnDrawBarBorder(CDC* dc, CBCGPBaseControlBar* bar, CRect& rect);
    virtual void OnDrawComboBorder(CDC* dc, CRect rect, BOOL disabled, BOOL dropped, BOOL highlighted,
                                   CBCGPToolbarComboBoxButton* button);
    virtual COLORREF GetTabTextColor(const CBCGPBaseTabWnd* tabWnd, int tab, BOOL active);
    // The tab row behind the tabs.
    virtual void OnEraseTabsArea(CDC* dc, CRect rect, const CBCGPBaseTabWnd* tabWnd);
    virtual void OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd* splitter, CRect rect);
    // Check boxes and popups.
    virtual void OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, BOOL checked, BOOL enabled);
    // The keyboard-focus mark every control of the kit draws (buttons, check boxes, a grid's current
    // row) inside rect; the kit's own is the dotted rectangle.
    virtual void OnDrawFocusRect(CDC* dc, CRect rect);
    virtual void OnFillPopupWindowBackground(CDC* dc, CRect rect);
    virtual COLORREF OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow* popup);
    // Frames: caption drawing, window region, non-client paint and activation.
    virtual BOOL IsOwnerDrawCaption() { return FALSE; }
    virtual BOOL OnSetWindowRegion(CWnd* wnd, CSize sizeWindow) { return FALSE; }
    virtual BOOL OnNcPaint(CWnd* wnd, const CObList& captionButtons, CRect rectRedraw) { return FALSE; }
    virtual BOOL OnNcActivate(CWnd* wnd, BOOL active) { return FALSE; }
    // Dialogs, scroll bars, links, progress.
    virtual BOOL OnFillDialog(CDC* dc, CWnd* dlg, CRect rect);
    virtual BOOL IsOwnerDrawScrollBar() const { return FALSE; }
    virtual COLORREF GetURLLinkColor(CBCGPURLLinkButton* link, BOOL hover);
    virtual void OnDrawRibbonProgressBar(CDC* dc, CBCGPRibbonProgressBar* progress, CRect rectProgress,
                                         CRect rectChunk, BOOL infinity);
    // Grids: the area below the rows, a row's check box (0 off, 1 on, 2 undetermined) and a group row's
    // button (a colour box with its label; colour -1 takes the group colours of the grid's theme).
    virtual void OnFillGridBackground(CDC* dc, CRect rect);
    virtual void OnDrawGridCheckBox(CDC* dc, CRect rect, int state);
    virtual void OnDrawGridColorBox(CDC* dc, CRect rect, int pressed, const CString& label, COLORREF colour,
                                    int highlighted, int disabled, const BCGP_GRID_COLOR_DATA* colours);

protected:
    BOOL m_bIsTemporary;
};

class CBCGPWinXPVisualManager : public CBCGPVisualManager
{
    DECLARE_DYNCREATE(CBCGPWinXPVisualManager)
public:
    explicit CBCGPWinXPVisualManager(BOOL temporary = FALSE) : CBCGPVisualManager(temporary) {}
};

class CBCGPVisualManagerXP : public CBCGPWinXPVisualManager
{
    DECLARE_DYNCREATE(CBCGPVisualManagerXP)
public:
    explicit CBCGPVisualManagerXP(BOOL temporary = FALSE) : CBCGPWinXPVisualManager(temporary) {}
    void OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd* splitter, CRect rect) override;
    COLORREF OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow* popup) override;
};
