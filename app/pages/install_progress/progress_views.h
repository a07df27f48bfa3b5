// What the install progress page, the system-files progress page and the
// retry popup share: the view part that drives progress panels by item id,
// the skinned buttons and the panel of one item's progress. UI thread only.
#pragma once

#include <initializer_list>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

class CProgressViewPart : public CMyModalDialog::CViewPart
{
public:
    // ids: the controller's item ids by index.
    CProgressViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids);

    int GetControlId(int index) override;
    void SetProgressText(int id, const char16_t* text) override;
    void SetProgress(int id, uint64_t total, uint64_t done, uintptr_t word, const char16_t* caption,
                     int fifth, int) override;
    std::u16string GetProgressText(int id, int status, const char16_t* text) override;
    void HideProgress(int id) override;
    void ShowProgress(int id) override;

protected:
    // The panel of the item id; null for an item that is none.
    virtual CPelloraProgressBar* Bar(int id) = 0;

private:
    std::vector<int> m_ids;
};

// The buttons in the skin's button look, translated, placed by anchors.
void SetUpSkinButtons(CDlgControlHandler& view, std::initializer_list<CPelloraButton*> buttons, int anchors);

// The panel of one item's progress: small text in the info colour, room for
// long file names, no remaining time.
void SetUpItemBar(CDlgControlHandler& view, CPelloraProgressBar& bar);
