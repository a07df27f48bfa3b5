// DEVICE_PAGE_PORT: what the device-contents page asks of the shell and the
// back end (texts, configuration and skin values, the device calls, popups,
// events), behind one interface so its tests script the answers. The default
// port forwards to the shell and the back end.
#pragma once

#include <cstdint>
#include <string>

#include "backend/device_info.h"
#include "backend/install_records.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"
#include "ui/types.h"

class DEVICE_PAGE_PORT
{
public:
    virtual ~DEVICE_PAGE_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key);
    // Each line translated alone; line feeds kept.
    std::u16string TranslateMultiline(const std::u16string& text);
    virtual bool GetConfigBool(const char* section, const char* key, bool def);
    virtual COLORREF GetSkinColor(const char* key, COLORREF def);
    virtual std::u16string GetImagePath(const char* key, const char16_t* def);
    virtual int GetIconTypeIdx(const std::u16string& type);
    virtual bool GetDeviceConnected();

    // ZEVR_FireEvent without sender and completion.
    virtual void FireEvent(uint32_t id, intptr_t first);
    // The popup queue takes the request over (it is freed by whoever shows it).
    virtual void QueuePopup(uint32_t id, int list, ROOTSW_UPDATE_REQUEST* request);
    virtual void SwitchToView(int view, bool connected);

    virtual ZEVSTATUS GetDevice(DEVICE_INFO& device);
    // Takes the completion over.
    virtual void RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion);
    virtual void DetachDeviceVolume();
    virtual void ListDeviceContentFlat();
    // Background job 3 or 6.
    virtual void StartJob(int job);

    virtual std::u16string GetSystemUpdateText(int kind, int spaceKind);
    virtual std::u16string GetUpdateFinishedText();
    virtual std::u16string GetPostInstallInstruction();

    static DEVICE_PAGE_PORT& Default();
};
