// CDlgControlHandler: the view part every page and popup window carries, the
// IView its controller drives. It skins the window's controls and registers
// them with the item resizer measured on the window's template, lays out the
// title, runs the busy indicator, makes, shows and hides the tooltip bubbles
// (with the switch picture that brings them back), and carries out the item
// operations on the owner's dialog items. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "pages/framework/item_resizer.h"
#include "pages/framework/iview.h"

class CWnd;
class CFont;
class CDataExchange;
class CBCGPGridCtrl;
class CPelloraButton;
class CPelloraMenuButton;
class CPelloraGridCtrl;
class CPelloraTooltip;

// One grid column made by RegisterGrid: its caption is translated again on a language change.
struct GRID_COLUMN_BINDING
{
    CBCGPGridCtrl* grid = nullptr;
    std::u16string name; // the untranslated caption
    int column = 0;
};

// A column a page hands to RegisterGrid; the array ends with a null title.
struct GridColumnInfo
{
    const char16_t* title; // a translation key
    int width;
    int locked;
    int columnAlign;
    int headerAlign;
};

class CDlgControlHandler : public IView
{
public:
    explicit CDlgControlHandler(int templateId);
    ~CDlgControlHandler() override;

    // --- the window
    void SetOwner(CWnd* owner) { m_this = owner; }
    CWnd* GetOwnerWnd() const { return m_this; }
    // The owner drains the controller on its timer 67432.
    uintptr_t GetDrainWindow() override;
    CDlgItemResizer& GetResizer() { return *m_resizer; }
    // Adds the child to the resizer when anchors is not 0.
    void AddToResizer(CWnd* child, int anchors, int extra);

    // --- registration: skin the control and add it to the resizer (anchors: the resizer's flags)
    // A null font means the skin's button font.
    void RegisterButton(CPelloraButton* button, int anchors, CFont* font, int extra);
    void RegisterSmallButton(CPelloraButton* button, int anchors);
    void RegisterMenuButton(CPelloraMenuButton* button, int anchors);
    // A static becomes a skin picture of frames frames (centre: keep its centre when it is resized).
    void RegisterEdit(CPelloraImageStatic* picture, int frames, const char16_t* imagePath, int anchors,
                      int extra, bool centre);
    // A static becomes a skinned text; colour kSkinColour means the skin's "text_info"; a null font the
    // skin's information font; anchors 0 leaves it out of the resizer.
    void RegisterInfoText(CPelloraLabel* label, int format, int margin, int anchors, COLORREF colour,
                          int textMode, CFont* font, int extra);
    // Creates the grid under parent with the columns and places it (see PlaceGrid).
    void RegisterGrid(CWnd* parent, CPelloraGridCtrl* grid, const GridColumnInfo* columns, int itemId,
                      bool useTop, bool useBottom, int top, int bottom, bool noRedraw, int layout,
                      int anchors, bool checkBoxes, int checkBoxParam, int margin);
    // Places an already created grid again and changes its resizer entry.
    void RegisterSplitterChildren(CWnd* parent, CPelloraGridCtrl* grid, const GridColumnInfo* columns,
                                  int itemId, bool useTop, bool useBottom, int top, int bottom, bool noRedraw,
                                  int layout, int anchors, int margin);
    // Moves the child to the rectangle's top-left corner on top of its siblings, keeping its size.
    void PlaceItem(CWnd* child, const RECT* rect, int anchors);
    // Moves the child horizontally by dx pixels and repaints it.
    void OffsetItem(CWnd* child, int dx);
    // Binds the busy picture to the dialog item, registers and starts it.
    bool AttachBusyIndicator(CDataExchange* exchange, int itemId, int frames, const char16_t* imagePath,
                             int anchors);

    // Where a grid goes in a page of templateSize: layout 0 across (margin on both sides), 1 the left
    // half, 2 the right half; false for any other layout (the grid is not moved). Top is in device pixels.
    static bool GridPlacement(CSize templateSize, bool useTop, bool useBottom, int top, int bottom,
                              int layout, int margin, CRect* out);

    // A colour argument that stands for the skin's value.
    static constexpr COLORREF kSkinColour = 0x30201;

    // --- the page title: a label across the template's width, 15..45 pixels from the top
    void LayoutTitle(CWnd* parent);
    void SetTitle(const std::u16string& title);
    const std::u16string& GetTitle() const { return m_titleText; }
    // The title label once LayoutTitle made its window; null before.
    CPelloraLabel* GetTitleLabel();

    // --- tooltip bubbles (owned here; their windows are children of the page)
    // A hidden bubble whose pointer corner (0 top left, 1 bottom left, 2 top right, 3 bottom right) is at
    // anchor; anchor becomes the bubble's top-left corner, size (-1, -1) the skin's size. Null parent:
    // the owner. Null when there is no owner or the window cannot be made.
    CPelloraTooltip* ShowTooltipBubble(POINT* anchor, const char16_t* text, int corner, CWnd* parent,
                                       int anchors, SIZE* size);
    // Shows every bubble (hidden again after timeoutMs, -1 never) when forced or the user wants
    // tooltips; otherwise the switch picture is shown.
    void ShowTooltips(int timeoutMs, bool force);
    // Hides every bubble and shows the switch; turnOff also stores that the user wants no tooltips.
    void HideTooltips(bool turnOff);
    // True (and the bubbles shown) when the point lies in the tooltip switch at the top right of the owner.
    bool HandleTooltipSwitchClick(int x, int y);
    int GetTooltipShowCount() const { return m_tooltipShows; }
    const std::vector<std::unique_ptr<CPelloraTooltip>>& GetTooltips() const { return m_tooltips; }
    CPelloraImageStatic& GetTooltipSwitch() { return m_tooltipSwitch; }
    CPelloraImageStatic& GetBusyIndicator() { return m_busyIndicator; }
    const std::vector<GRID_COLUMN_BINDING>& GetGridColumns() const { return m_gridColumns; }

    // One step of a slide animation; false ends it. Windows with sliding panels override it.
    virtual bool AnimationStep() { return false; }

    // --- IView: the dialog bases give 0 for every logical item unless a window overrides it
    int GetControlId(int index) override { return 0; }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    bool IsViewInitialized() override { return m_this != nullptr; }
    void ShowBusyIndicator() override;
    void HideBusyIndicator() override;
    void EnableItem(int id, bool enable) override;
    void ShowItem(int id, bool show) override;
    void SetItemText(int id, std::u16string text) override;
    void SetItemTextColor(int id, COLORREF colour) override;
    void GetItemText(int id, std::u16string* out) override;
    void StartItemAnimation(int id, int unused) override;
    bool IsItemChecked(int id) override;
    void SetItemCheck(int id, bool checked) override;
    void InvalidateItem(int id) override;
    void RetranslateTexts() override;
    void ReapplySkin() override;

private:
    // The owner's child with the id, after the owner and id checks; null when there is none.
    CWnd* Item(int id);
    void StyleButtonRenderer(CPelloraTextRenderer* renderer, CFont* font);
    void PlaceGrid(CPelloraGridCtrl* grid, bool useTop, bool useBottom, int top, int bottom, int layout,
                   int margin);
    // The page's rectangle the switch picture sits in: the template for page views, else the client.
    CRect PageRect(CWnd* parent) const;
    void ShowSwitch(bool show);

    CPelloraImageStatic m_tooltipSwitch;
    CPelloraLabel m_titleLabel;
    std::u16string m_titleText;
    std::unique_ptr<CDlgItemResizer> m_resizer;
    CPelloraImageStatic m_busyIndicator;
    std::vector<GRID_COLUMN_BINDING> m_gridColumns;
    CWnd* m_this = nullptr;
    std::vector<std::unique_ptr<CPelloraTooltip>> m_tooltips;
    int m_tooltipShows = 0;
};
