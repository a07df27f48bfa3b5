// The device components: the navigation software's configuration of the
// connected device (its descriptor's "nav_features") and the device's
// properties, kept per device in the user's registry store under
// "Software\Quorvex\devices\<swid>\<property>" (values "name" and "value").
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "backend/device_info.h"
#include "backend/zevr_device.h"
#include "backend_internal.h"
#include "backend_text.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/iako_config.h"
#include "baselib/lumcore/idevice_properties.h"
#include "baselib/records/device_property.h"
#include "baselib/platform/platform_helpers.h"
#include "baselib/registration/factorymanager.h"

namespace backend_detail
{
namespace
{

constexpr const char16_t* kDevicesKey = u"Software\\Quorvex\\devices\\";

// A child of a property node: "name" holds the property's name, "value" the
// connected device's value in the registry store (read and written at once).
class CHILD_NODE final : public PROPERTY_NODE
{
public:
    CHILD_NODE(std::u16string key, std::u16string text) : mKey(std::move(key)), mText(std::move(text)) {}

    void Release() override { delete this; }
    PROPERTY_NODE* GetChild(const char*) override { return nullptr; }
    bool IsEmpty() const override { return mKey.empty() ? mText.empty() : !Read().has_value(); }
    std::u16string GetText() const override { return mKey.empty() ? mText : Read().value_or(u""); }
    void SetText(const std::u16string& text) override
    {
        if (mKey.empty() || !RegistryWriteString(HKEY_CURRENT_USER, mKey.c_str(), u"name", mText.c_str()) ||
            !RegistryWriteString(HKEY_CURRENT_USER, mKey.c_str(), u"value", text.c_str()))
            DebugLog({"backend", 2, __FILE__}, "a device property could not be kept");
    }

private:
    std::optional<std::u16string> Read() const
    {
        char16_t buffer[64];
        if (!RegistryReadString(HKEY_CURRENT_USER, mKey.c_str(), u"value", buffer, std::size(buffer)))
            return std::nullopt;
        return std::u16string(buffer);
    }

    std::u16string mKey; // empty for the "name" child
    std::u16string mText;
};

// One property, for whichever device is connected when a child is asked for.
class PROPERTY final : public PROPERTY_NODE
{
public:
    explicit PROPERTY(std::u16string name) : mName(std::move(name)) {}

    void Release() override {} // kept by the component
    PROPERTY_NODE* GetChild(const char* child) override
    {
        const std::string asked = child != nullptr ? child : "";
        if (asked == "name")
            return new CHILD_NODE(u"", mName);
        DEVICE_INFO device;
        if (asked != "value" || ZEVR_GetConnectedDevice(device).Failed() || device.swid.empty())
            return nullptr;
        // The swid is a plain name (the descriptor's check): a safe key part.
        return new CHILD_NODE(std::u16string(kDevicesKey) + device.swid + u"\\" + mName, mName);
    }
    bool IsEmpty() const override { return false; }
    std::u16string GetText() const override { return {}; }
    void SetText(const std::u16string&) override {}

private:
    std::u16string mName;
};

class DEVICE_PROPERTIES final : public IDEVICE_PROPERTIES, private DEVICE_PROPERTY_LISTENER
{
public:
    DEVICE_PROPERTY GetUploadConsent() override { return {&mUpload, this}; }
    DEVICE_PROPERTY GetTracklogConsent() override { return {&mTracklog, this}; }

private:
    void OnDevicePropertyChanged(const std::u16string& name, const std::u16string& value) override
    {
        DebugLog({"backend", 3, __FILE__}, "device property %s = %s", U16ToUtf8(name).c_str(),
                 U16ToUtf8(value).c_str());
    }

    PROPERTY mUpload{u"upload_consent"};
    PROPERTY mTracklog{u"tracklog_consent"};
};

class AKO_CONFIG final : public IAKO_CONFIG
{
public:
    bool IsLoaded() override
    {
        DEVICE_INFO device;
        return ZEVR_GetConnectedDevice(device).Succeeded();
    }
    bool HasFeature(uint32_t flag) override
    {
        DEVICE_INFO device;
        return flag != 0 && ZEVR_GetConnectedDevice(device).Succeeded() && (device.navFeatures & flag) == flag;
    }
};

template <class I, class IMPL> class FACTORY final : public COMPONENT_FACTORY
{
public:
    void Destroy(void* component) override { delete static_cast<IMPL*>(static_cast<I*>(component)); }
    void* Create() override { return static_cast<I*>(new IMPL()); }
};

FACTORY<IDEVICE_PROPERTIES, DEVICE_PROPERTIES> gProperties;
FACTORY<IAKO_CONFIG, AKO_CONFIG> gAkoConfig;

} // namespace
} // namespace backend_detail

void ZEVR_RegisterDeviceComponents(IREPOSITORY* repository)
{
    using namespace backend_detail;
    if (repository == nullptr)
    {
        EnsureRepository();
        repository = g_pRepository;
    }
    static std::mutex lock;
    static std::set<IREPOSITORY*> done;
    std::lock_guard<std::mutex> hold(lock);
    if (repository == nullptr || !done.insert(repository).second)
        return;
    static const FACTORY_RECORD records[] = {
        {&gProperties, IDEVICE_PROPERTIES::NAME(), "BACKEND_DEVICE_PROPERTIES", 0},
        {&gAkoConfig, IAKO_CONFIG::NAME(), "BACKEND_AKO_CONFIG", 0},
    };
    repository->AddFactories(records, int(std::size(records)));
}
