// EXTRAS_PORT: what the extras page and its two popups ask of the shell, the
// back end and the partner download component, behind one interface so their
// tests script the answers. The default port forwards to the document's
// controller, the popup launcher, the back end and the component repository.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

class ICARVIO_DL;

class EXTRAS_PORT
{
public:
    virtual ~EXTRAS_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key);
    virtual bool GetConfigBool(const char* section, const char* key, bool def);
    // True when the connected device holds signed contents (nothing may be imported then).
    virtual bool DeviceHasSignedContents();

    // The two popups the page opens; their results.
    virtual int ShowDownloadContacts();
    virtual int ShowPartnerSync();

    // ZEVR_FireEvent without sender and completion.
    virtual void FireEvent(uint32_t id, intptr_t first);
    // The library's own event set; the caller keeps the functor.
    virtual void SubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor);
    virtual void UnsubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor);

    // The folder of vCard files the contacts come from: where the folder dialog starts (the configured
    // one, else the home folder), and the user's choice from now on.
    virtual std::u16string GetContactsFolder();
    virtual void SetContactsFolder(const std::u16string& folder);
    // The contacts calls of the back end (backend/zevr_extras.h).
    virtual void GetContactFolders(std::vector<std::u16string>* out, ZEV_COMPLETION_FUNCTOR* done);
    virtual void DownloadContacts(unsigned folderIndex, ZEV_COMPLETION_FUNCTOR* done);
    virtual void CancelDownloadContacts();

    // The partner download component, null when none is registered; given back with ReleasePartner.
    virtual ICARVIO_DL* AcquirePartner();
    virtual void ReleasePartner(ICARVIO_DL* component);
    // Writes the bytes to a '/'-separated path below the connected device's root.
    virtual ZEVSTATUS SaveObject(const void* data, uint32_t size, const std::u16string& deviceFile);

    // One line on channel "main" at level 1.
    virtual void LogError(const char* text);

    static EXTRAS_PORT& Default();
};
