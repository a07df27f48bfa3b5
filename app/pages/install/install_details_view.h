// CAdvancedDetailsView: the package details popup, the title and description
// of one content package under "Package details" with one OK button; its
// controller is InstallDetailsControl. UI thread only.
#pragma once

#include <cstdint>

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

class CAdvancedDetailsView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CAdvancedDetailsView)
public:
    enum
    {
        IDD = 247
    };
    CAdvancedDetailsView() : CAdvancedDetailsView(1, nullptr) {}
    CAdvancedDetailsView(int unused, CWnd* parent);
    ~CAdvancedDetailsView() override;

    BOOL OnInitDialog() override;

    // Runs the popup for the content object above the caller's window; its result.
    static int Show(uint32_t handle, IView* caller);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOkButton() { OnOK(); }
    DECLARE_MESSAGE_MAP()

private:
    class CViewPartImpl;
    CPelloraLabel m_descriptionLabel;
    CPelloraLabel m_titleLabel;
    CPelloraButton m_okButton;
};
