// The extras controllers against a port whose answers the test sets and whose
// calls it records as lines ("ShowPartnerSync()"), a scripted partner
// component, and a recording view.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/zevr_events.h"
#include "baselib/lumcore/icarvio_dl.h"
#include "event_script.h"
#include "pages/extras/extras_port.h"
#include "recording_view.h"

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Answers each kind with its bytes, or fails with its status; records the credentials it was given.
class TEST_PARTNER final : public ICARVIO_DL
{
public:
    ZEVSTATUS Download(const char* email, const char* password, int32_t kind, void** data, uint32_t* size,
                       ZEV_COMPLETION_FUNCTOR* progress) override
    {
        calls.push_back(std::string(email) + "|" + password + "|" + std::to_string(kind));
        // Progress arrives on the caller's own thread before the download returns, counting from 0
        // to progressCalls - 1 against the fixed progressCount.
        for (int i = 0; i < progressCalls && progress != nullptr; ++i)
            progress->Invoke(ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS), i, progressCount);
        // Runs before the lookup below, so the hook can still change files or failure and so
        // decide the result of this very call.
        if (during)
            during();
        auto it = files.find(kind);
        // A kind without an entry leaves *data and *size untouched; only the returned status tells
        // the caller.
        if (it == files.end())
            return ZEVSTATUS(failure);
        // Allocated with new[] and not kept here, so the buffer passes to the caller.
        auto* bytes = new uint8_t[it->second.size()];
        std::memcpy(bytes, it->second.data(), it->second.size());
        *data = bytes;
        *size = uint32_t(it->second.size());
        return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
    }
    std::map<int, std::string> files;
    std::function<void()> during; // run while the download is under way
    uint32_t failure = ZEVSTATUS_SERVER_EAUTH_FAILED.code;
    int progressCalls = 0;
    uintptr_t progressCount = 100;
    std::vector<std::string> calls;
};

class TEST_EXTRAS_PORT : public EXTRAS_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    bool GetConfigBool(const char* section, const char* key, bool def) override
    {
        // Entries are keyed as "section/key", such as "modules/extraitem_contacts"; one the test
        // did not set yields the caller's default.
        auto it = config.find(std::string(section) + "/" + key);
        return it != config.end() ? it->second : def;
    }
    bool DeviceHasSignedContents() override { return signedContents; }
    int ShowDownloadContacts() override { return Log("ShowDownloadContacts", ""), 1; }
    int ShowPartnerSync() override { return Log("ShowPartnerSync", ""), 0; }
    // Recorded, and delivered for real so the controllers' queues see their own events.
    void FireEvent(uint32_t id, intptr_t first) override
    {
        // A 32-bit id takes at most eight hex digits, so the buffer has room to spare. The
        // recorded line carries no 0x prefix, as in "FireEvent(900179)".
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%X", unsigned(id));
        Log("FireEvent", buffer);
        // For an error event the argument is the address of a heap ZEVSTATUS. The port takes
        // ownership of it here and does not pass the event on, whatever deliver says.
        if (id == ZEV_EVENT_ERROR)
            errors.emplace_back(reinterpret_cast<ZEVSTATUS*>(first));
        else if (deliver)
            ZEVR_FireEvent(nullptr, id, first, nullptr);
    }
    void SubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor) override
    {
        ZEVR_SubscribeEvent(nullptr, id, functor, false);
    }
    void UnsubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor) override
    {
        ZEVR_UnsubscribeEvent(nullptr, id, functor, false);
    }
    std::u16string GetContactsFolder() override { return u"/home/user/Contacts"; }
    void SetContactsFolder(const std::u16string& folder) override
    {
        Log("SetContactsFolder", Narrow(folder));
    }
    void GetContactFolders(std::vector<std::u16string>* out, ZEV_COMPLETION_FUNCTOR* done) override
    {
        Log("GetContactFolders", "");
        // Nothing is answered here. The list still belongs to the caller, so a test fills it and
        // then invokes foldersDone while that caller is alive.
        folderList = out;
        foldersDone = done;
    }
    void DownloadContacts(unsigned folderIndex, ZEV_COMPLETION_FUNCTOR* done) override
    {
        Log("DownloadContacts", std::to_string(folderIndex));
        downloadDone = done;
    }
    void CancelDownloadContacts() override { Log("CancelDownloadContacts", ""); }
    ICARVIO_DL* AcquirePartner() override
    {
        Log("AcquirePartner", "");
        // The partner is a member of the port, so the caller gets a borrowed pointer and must not
        // delete it. The call is recorded even when the answer is null.
        return partnerPresent ? &partner : nullptr;
    }
    void ReleasePartner(ICARVIO_DL* component) override { Log("ReleasePartner", component ? "1" : "0"); }
    ZEVSTATUS SaveObject(const void* data, uint32_t size, const std::u16string& deviceFile) override
    {
        // The bytes are kept even when saveCode reports a failure, and a second save under the
        // same narrowed name replaces the first.
        saved[Narrow(deviceFile)] = std::string(static_cast<const char*>(data), size);
        return ZEVSTATUS(saveCode);
    }
    void LogError(const char* text) override { Log("LogError", text); }

    bool Called(const std::string& line) const
    {
        // Compares whole lines, arguments included: "DownloadContacts(1)" matches, the bare name
        // does not.
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::map<std::string, bool> config;
    bool signedContents = false;
    // When false, FireEvent only records; subscriptions stay real, so events fired directly still
    // reach the controller.
    bool deliver = true;
    bool partnerPresent = true;
    uint32_t saveCode = 0;
    TEST_PARTNER partner;
    std::map<std::string, std::string> saved;
    std::vector<std::unique_ptr<ZEVSTATUS>> errors;
    std::vector<std::u16string>* folderList = nullptr;
    ZEV_COMPLETION_FUNCTOR* foldersDone = nullptr;
    ZEV_COMPLETION_FUNCTOR* downloadDone = nullptr;
    std::vector<std::string> calls;

private:
    void Log(const char* name, const std::string& text)
    {
        calls.push_back(std::string(name) + "(" + text + ")");
    }
};

// A controller on a recording view (the view owns it), started as its window starts it.
template <class CONTROL, class VIEW = RECORDING_VIEW> struct POPUP_UNDER_TEST
{
    VIEW* view = new VIEW;
    // Must stay declared after view, which it is initialised from. The port has to outlive this
    // object, because closing a popup can still call into it.
    std::unique_ptr<VIEW> owner{view};
    CONTROL* control = nullptr;

    explicit POPUP_UNDER_TEST(EXTRAS_PORT& port)
    {
        control = new CONTROL(view, port); // attaches itself to the view
    }
    void Start()
    {
        // Kept apart from construction so that a test can first prepare the view, for example its
        // control ids or dialog results.
        control->RegisterItemIDs();
        control->OnViewCreated();
    }
    // The last line of an operation on a dialog item ("ShowItem(1215, "), its rest; empty when none.
    std::string Last(const std::string& op, int itemId) const
    {
        std::string last;
        // The closing ", " keeps item 100 from matching 1002, and also means that lines with the
        // id alone, like "EndFillList(1007)", are not found here; Has serves for those.
        const std::string prefix = op + "(" + std::to_string(itemId) + ", ";
        for (const std::string& line : view->Calls())
        {
            // The extra 1 drops the closing bracket: "ShowItem(1002, true)" has 20 characters and
            // its prefix 15, which leaves the 4 of "true".
            if (line.compare(0, prefix.size(), prefix) == 0)
                last = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        }
        return last;
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = view->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
};
