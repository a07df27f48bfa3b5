/*
 * Answers the filter's questions by forwarding them to the back end, the main controller and the
 * registry. The methods are virtual, and one process-wide pointer selects the object that serves
 * them, with a shared default when none is set. Where a source is missing, the list and text
 * getters that test for it return something empty instead of failing, so callers must read empty
 * as "nothing known".
 */
#include "pages/transfer/transfer_filter_port.h"

#include <atomic>

#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "baselib/lumcore/autogcom.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "win32/utf8.h"

bool TRANSFER_FILTER_PORT::GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object)
{
    ZEVR_GetObjectByHandle(handle, object, 1);
    // Success is read from the filled object, where handle 0 stands for "not found".
    return object.handle != 0;
}

std::u16string TRANSFER_FILTER_PORT::GetContentType(const _ZEVROBJECT& object)
{
    std::map<std::u16string, std::u16string> info;
    ZEVR_GetContentInfo(object, info);
    // The type comes from the object's properties, read after the call above; the map's content is
    // not used.
    return object.GetPropertyString(ZEV_PROP_CONTENT_TYPE, u"");
}

std::u16string TRANSFER_FILTER_PORT::GetContentCountry(const _ZEVROBJECT& object)
{
    return CMainAppControl::GetContentCountry(object);
}

std::list<_ZEVROBJECT> TRANSFER_FILTER_PORT::GetDevicePackages()
{
    // Without a main controller the list is empty, which callers cannot tell from a device with no
    // packages.
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetDevicePackages() : std::list<_ZEVROBJECT>();
}

std::list<_ZEVROBJECT> TRANSFER_FILTER_PORT::GetStorePackages()
{
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetStorePackages() : std::list<_ZEVROBJECT>();
}

std::list<_ZEVROBJECT> TRANSFER_FILTER_PORT::GetContentList()
{
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetContentList() : std::list<_ZEVROBJECT>();
}

void TRANSFER_FILTER_PORT::GetMimeTypeSet(std::set<std::u16string>& types)
{
    ZEVR_GetMimeTypeSet(types);
}

bool TRANSFER_FILTER_PORT::HasPackageStateManager()
{
    // Starts as null so that a lookup that sets nothing counts as "no manager".
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    return manager != nullptr;
}

bool TRANSFER_FILTER_PORT::GetTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names)
{
    // Cleared before the lookup, so a false result leaves an empty list and not the caller's old
    // names.
    names.clear();
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    if (manager == nullptr)
        return false;
    manager->GetTypeNames(names);
    return true;
}

std::u16string TRANSFER_FILTER_PORT::TranslateText(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key);
}

int TRANSFER_FILTER_PORT::ShowQuestionMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowQuestionMessage(caption, text);
}

std::u16string TRANSFER_FILTER_PORT::ReadGrouping()
{
    AUTOGCOM<IREGISTRY> registry;
    // 250 characters and the closing zero; the zero fill keeps the text terminated at any shorter
    // length.
    char16_t buffer[251] = {};
    if (!registry ||
        !registry->GetString(CMainAppControl::GetSettingsKey().c_str(), u"trGrouping", buffer, 250))
        return std::u16string();
    return buffer;
}

void TRANSFER_FILTER_PORT::WriteGrouping(const std::u16string& name)
{
    AUTOGCOM<IREGISTRY> registry;
    // With no registry object the choice is dropped silently and the stored one stays.
    if (registry)
        registry->SetString(CMainAppControl::GetSettingsKey().c_str(), u"trGrouping", name.c_str());
}

std::string TRANSFER_FILTER_PORT::GetFilterFilePath()
{
    std::u16string working;
    ZEVR_GetWorkingDir(working);
    // Without this test an unknown working folder would give "/config/trFilter.json", a path at
    // the root of the drive.
    if (working.empty())
        return std::string();
    return utf::ToUtf8(working.data(), working.size()) + "/config/trFilter.json";
}

TRANSFER_FILTER_PORT& TRANSFER_FILTER_PORT::Default()
{
    // Built on the first call, and C++ guarantees that only once even when threads race for it.
    static TRANSFER_FILTER_PORT port;
    return port;
}

namespace
{
// Atomic because the filter is matched on any thread. The pointer does not own the port.
std::atomic<TRANSFER_FILTER_PORT*> g_port{nullptr};
}

void SetTransferFilterPort(TRANSFER_FILTER_PORT* port)
{
    g_port.store(port);
}

TRANSFER_FILTER_PORT& GetTransferFilterPort()
{
    // Loaded once into a local, so the test and the dereference see the same pointer even if
    // another thread resets the port in between.
    TRANSFER_FILTER_PORT* port = g_port.load();
    return port != nullptr ? *port : TRANSFER_FILTER_PORT::Default();
}
