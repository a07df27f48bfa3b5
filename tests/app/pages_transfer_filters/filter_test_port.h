// A back end and shell for the groupers', categories' and filter popup's
// tests: objects by handle with a type and a country, the package lists, the
// known types and names, a dictionary, a stored grouping and a filter file in
// a temporary folder. Installed as the process's port while it lives.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/gcom_init.h"
#include "pages/transfer/transfer_filter_port.h"
#include "temp_dir.h"

// What the port knows of one object. The country flag counts for packages only; any other object
// gets its country property even when the text is empty. A default one also stands for a handle
// that is not known.
struct TEST_OBJECT
{
    std::u16string type;
    std::u16string country;
    bool package = false;   // has property 1540
    bool hasCountry = true; // has property 525 (packages)
};

// Registers itself on construction and sets the process's port to null on destruction, so only one
// may live at a time. As a member of the fixture it exists before the fixture's constructor body
// and until after its destructor body, which covers both resets of the registry.
class TEST_FILTER_PORT : public TRANSFER_FILTER_PORT
{
public:
    TEST_FILTER_PORT() { SetTransferFilterPort(this); }
    ~TEST_FILTER_PORT() override { SetTransferFilterPort(nullptr); }

    bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object) override
    {
        // An unknown handle gives an object with handle 0 and the result false. Handle 0 can
        // therefore not be used for a scripted object.
        object.handle = objects.count(handle) ? handle : 0;
        return object.handle != 0;
    }
    std::u16string GetContentType(const _ZEVROBJECT& object) override { return Find(object).type; }
    std::u16string GetContentCountry(const _ZEVROBJECT& object) override { return Find(object).country; }
    std::list<_ZEVROBJECT> GetDevicePackages() override { return List(device); }
    std::list<_ZEVROBJECT> GetStorePackages() override { return List(store); }
    std::list<_ZEVROBJECT> GetContentList() override { return List(disc); }
    void GetMimeTypeSet(std::set<std::u16string>& out) override { out = types; }
    bool HasPackageStateManager() override { return hasManager; }
    bool GetTypeNames(std::list<std::pair<std::u16string, std::u16string>>& out) override
    {
        // The names are handed out even when the result is false; a caller has to go by the
        // result.
        out = typeNames;
        return hasManager;
    }
    std::u16string TranslateText(const std::u16string& key) override
    {
        auto found = dictionary.find(key);
        // A missing word comes back unchanged. "Atlantis" stays "Atlantis", which is how a country
        // unknown to the dictionary shows.
        return found != dictionary.end() ? found->second : key;
    }
    int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text) override
    {
        questions.push_back(caption + u"|" + text);
        return answer;
    }
    // A grouping that was never stored and one stored as empty text look the same to the caller.
    std::u16string ReadGrouping() override { return grouping.value_or(u""); }
    void WriteGrouping(const std::u16string& name) override
    {
        grouping = name;
        ++groupingWrites;
    }
    std::string GetFilterFilePath() override { return FilterFile().string(); }

    // Only the path is formed here. The config folder does not exist until someone creates it, as
    // the fixture does before it writes a file.
    std::filesystem::path FilterFile() const { return folder.Path() / "config" / "trFilter.json"; }

    std::map<uint32_t, TEST_OBJECT> objects;
    std::vector<uint32_t> device, store, disc;
    std::set<std::u16string> types;
    std::list<std::pair<std::u16string, std::u16string>> typeNames;
    bool hasManager = true;
    std::map<std::u16string, std::u16string> dictionary;
    std::vector<std::u16string> questions;
    int answer = 4;
    std::optional<std::u16string> grouping;
    int groupingWrites = 0;
    TempDir folder{"quorvex-transfer-filter"};

private:
    TEST_OBJECT Find(const _ZEVROBJECT& object)
    {
        auto found = objects.find(object.handle);
        return found != objects.end() ? found->second : TEST_OBJECT{};
    }
    std::list<_ZEVROBJECT> List(const std::vector<uint32_t>& handles)
    {
        // Values need the framework's variant server.
        if (g_pRepository == nullptr)
            g_pRepository = GCOMInit();
        std::list<_ZEVROBJECT> out;
        for (uint32_t handle : handles)
        {
            // The reference is to the element inside the list, so the properties added below need
            // no copy back.
            _ZEVROBJECT& object = out.emplace_back();
            object.handle = handle;
            const TEST_OBJECT& data = objects[handle];
            if (data.package)
                AddText(object, 1540, u"package");
            // The voice object without a country still gets property 525, with empty text, while
            // the package without a country gets 1540 alone. Both forms of "no country" are thus
            // covered.
            if (!data.package || data.hasCountry)
                AddText(object, 525, data.country);
        }
        return out;
    }
    static void AddText(_ZEVROBJECT& object, int32_t id, const std::u16string& text)
    {
        _ZEVPROPERTY& property = object.properties.emplace_back();
        property.id = _ZEVPROPID(id);
        property.value.SetString(text);
    }
};
