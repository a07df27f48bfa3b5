// InstallDetailsControl: the controller of the package details popup, which
// shows the title and description of one content package, read from the
// back end's content object once the window is ready.
#pragma once

#include <cstdint>
#include <string>

#include "pages/framework/page_control.h"

class InstallDetailsControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_OK = 0,
        ITEM_DESCRIPTION = 2,
        ITEM_TITLE = 3,
    };

    explicit InstallDetailsControl(IView* view);

    // The back end's handle of the content object to show; 0 none.
    void SetContentHandle(uint32_t handle) { m_contentHandle = handle; }
    // The description of the object (at most two paragraphs), its title in title.
    std::u16string GetPackageTexts(uint32_t handle, std::u16string& title);

    void RegisterItemIDs() override;
    void OnViewCreated() override;

    // Keeps the first line break of a description and turns every later one into a blank.
    static std::u16string KeepTwoParagraphs(std::u16string text);

protected:
    // The object's title (1540) and description (1541); empty when missing.
    virtual void ReadObjectTexts(uint32_t handle, std::u16string& title, std::u16string& description);

private:
    uint32_t m_contentHandle = 0;
};

// Runs the package details popup for handle, modally, above the caller's
// window. The program's popup launcher provides the window; until it is set
// the call only logs.
using PACKAGE_DETAILS_LAUNCHER = int (*)(uint32_t handle, IView* caller);
void SetPackageDetailsLauncher(PACKAGE_DETAILS_LAUNCHER launcher);
int ShowPackageDetailsPopup(uint32_t handle, IView* caller);
