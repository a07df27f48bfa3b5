// CDlgControlHandler: the view part every page and popup window carries, the
// IView its controller drives. This is its core: the owner window, the item
// resizer measured on the window's template, the title, and the item
// operations on the owner's dialog items. Registering skinned controls and
// the tooltip bubbles come with the skinned controls. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "pages/framework/item_resizer.h"
#include "pages/framework/iview.h"

class CWnd;
class CFrameworkLabel;

class CDlgControlHandler : public IView
{
public:
    explicit CDlgControlHandler(int templateId);
    ~CDlgControlHandler() override;

    // --- the window
    void SetOwner(CWnd* owner) { m_this = owner; }
    CWnd* GetOwnerWnd() const { return m_this; }
    CDlgItemResizer& GetResizer() { return *m_resizer; }
    // Adds the child to the resizer when anchors is not 0.
    void AddToResizer(CWnd* child, int anchors, int extra);

    // --- the page title: a label across the template's width, 15..45 pixels from the top
    void LayoutTitle(CWnd* parent);
    void SetTitle(const std::u16string& title);
    const std::u16string& GetTitle() const { return m_titleText; }
    CWnd* GetTitleLabel() const;

    // --- tooltip bubbles (none are made by this core: showing and hiding change nothing)
    void ShowTooltips(int timeoutMs, bool force);
    void HideTooltips(bool turnOff);
    // True when the point lies in the tooltip switch at the top right of the owner.
    bool HandleTooltipSwitchClick(int x, int y);
    int GetTooltipShowCount() const { return m_tooltipShows; }

    // One step of a slide animation; false ends it. Windows with sliding panels override it.
    virtual bool AnimationStep() { return false; }

    // --- IView: the dialog bases give 0 for every logical item unless a window overrides it
    int GetControlId(int index) override { return 0; }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    bool IsViewInitialized() override { return m_this != nullptr; }
    void EnableItem(int id, bool enable) override;
    void ShowItem(int id, bool show) override;
    void SetItemText(int id, std::u16string text) override;
    void GetItemText(int id, std::u16string* out) override;
    bool IsItemChecked(int id) override;
    void SetItemCheck(int id, bool checked) override;
    void InvalidateItem(int id) override;

private:
    // The owner's child with the id, after the owner and id checks; null when there is none.
    CWnd* Item(int id);

    CWnd* m_this = nullptr;
    std::unique_ptr<CDlgItemResizer> m_resizer;
    std::u16string m_titleText;
    std::unique_ptr<CFrameworkLabel> m_titleLabel;
    int m_tooltipShows = 0;
};
