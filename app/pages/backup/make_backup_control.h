// PopupMakeBackupControl: the controller of the question asked before an
// install or an import changes the device: 1 make a backup first, 2 go on
// without one, 0 cancel (the install plan goes back to its round's defaults).
// A device that goes away ends the question with 0, the plan untouched. No
// Qt type appears here.
#pragma once

#include <cstdint>

#include "pages/framework/page_control.h"

// What the question asks of the install model and the back end; the default
// works on the process's install model.
class MAKE_BACKUP_PORT
{
public:
    virtual ~MAKE_BACKUP_PORT() = default;
    // false when there is no install model.
    virtual bool GetRoundMode(int& mode);
    virtual void SetRoundMode(int mode);
    virtual bool IsMultiRoundInstall();
    virtual void FireEvent(uint32_t id, intptr_t first);

    static MAKE_BACKUP_PORT& Default();
};

class PopupMakeBackupControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_YES = 0,
        ITEM_NO = 1,
        ITEM_CANCEL = 2,
        ITEM_TEXT = 3,
    };
    enum RESULT
    {
        RESULT_CANCEL = 0,
        RESULT_BACKUP = 1,
        RESULT_NO_BACKUP = 2,
    };

    // port null: the default port.
    explicit PopupMakeBackupControl(IView* view, MAKE_BACKUP_PORT* port = nullptr);

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override {}
    void OnCommand(int itemId, int code) override;

    void OnDeviceDisconnected() override;

private:
    MAKE_BACKUP_PORT* m_port = nullptr;
};
