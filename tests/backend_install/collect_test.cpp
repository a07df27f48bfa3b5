#include "install_fixture.h"

#include <algorithm>
#include <functional>

#include "install/catalogue.h"

TEST_F(InstallFixture, CollectsTheCatalogueAgainstTheDevice)
{
    Start();
    ASSERT_TRUE(ZEVR_GetLastCatalogueStatus().Succeeded());
    // ITEMS_READY comes once the vector is filled.
    std::vector<INSTALL_EVENT> events = mRecorder.Events();
    ASSERT_TRUE(
        std::any_of(events.begin(), events.end(), [](auto& e) { return e.id == ZEV_EVENT_ITEMS_READY; }));

    INSTALL_ITEM* map = Item(u"map_western_europe");
    ASSERT_EQ(map->versions.size(), 3u);
    EXPECT_EQ(map->content_type, u"x-map");
    EXPECT_EQ(map->current_version, 1); // the device holds 2026.Q1
    // Only the newest version carries the catalogue's "Latest"; the others their version text.
    EXPECT_EQ(map->versions[0].m_label, u"2025.Q4");
    EXPECT_EQ(map->versions[1].m_label, u"2026.Q1");
    EXPECT_TRUE(map->has_update);
    EXPECT_EQ(map->action, uint32_t(INSTALL_ACTION_LATEST));
    EXPECT_EQ(map->target_version, 2);
    EXPECT_EQ(map->versions[2].m_label, u"Latest");
    EXPECT_NE(map->region_key, 0u);

    INSTALL_ITEM* north = Item(u"map_northern_europe");
    EXPECT_EQ(north->current_version, -1);
    EXPECT_EQ(north->action, uint32_t(INSTALL_ACTION_REMOVE));
    EXPECT_FALSE(north->versions[0].m_skip) << "a version on sale is offered, not expired";

    // Installed at a version the catalogue does not list: installed, version unknown, kept.
    INSTALL_ITEM* landmarks = Item(u"landmarks_western_europe");
    ASSERT_EQ(landmarks->versions.size(), 3u);
    EXPECT_EQ(landmarks->current_version, 0);
    EXPECT_EQ(landmarks->versions[0].m_label, u"Unknown version");
    EXPECT_FALSE(landmarks->versions[0].m_skip);
    EXPECT_EQ(landmarks->action, uint32_t(INSTALL_ACTION_KEEP));
    EXPECT_EQ(landmarks->target_version, 0);
    EXPECT_EQ(north->display_name, u"Northern Europe") << "content not on the device is named by its package";
    EXPECT_TRUE(Item(u"software_navigation")->is_system);
    EXPECT_FALSE(ZEVR_IsRemovableItem(WSTRING(u"software_navigation")));
    EXPECT_TRUE(ZEVR_IsRemovableItem(WSTRING(u"map_western_europe")));

    // The version keys name packages the state manager knows.
    IPackageStateManager* states = nullptr;
    ZEVR_GetAbstractionLayer(states);
    std::unique_ptr<PACKAGE_STATE> state(states->GetPackageState(map->versions[2].m_softwareKey));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetKind(), PACKAGE_STATE::KIND_DOWNLOAD);
    std::map<std::u16string, DEVICE_SOFTWARE> softwares;
    states->GetDeviceSoftwares(softwares);
    EXPECT_EQ(softwares[u"map_western_europe"].version, u"2026.Q1");
}

// An object the catalogue does not offer is named as its content names it,
// and no name of it is a text key to translate.
TEST_F(InstallFixture, AnObjectOnlyOnTheDeviceIsNamedByItsContent)
{
    WriteText(DeviceDir() / "routes/alps.route", "route bytes");
    WriteText(DeviceDir() / "content/route_alps_2026.object",
              "format = 1\ntype = x-route/route\nname = Alpine passes\nfiles = routes/alps.route\n");
    Start();
    INSTALL_ITEM* route = Item(u"route_alps_2026");
    EXPECT_EQ(route->name, u"Alpine passes");
    EXPECT_EQ(route->display_name, u"Alpine passes");
    EXPECT_EQ(route->raw_name, u"") << "no text key";
    EXPECT_EQ(route->category, u"other");
    EXPECT_EQ(route->current_version, 0);
}

TEST_F(InstallFixture, RegionTableAndOutlinesMatchTheItems)
{
    Start();
    // The table comes with the preparation; the outlines, asked for by the
    // table's receivers, come alone (the table again would ask again, for ever).
    mRecorder.Clear();
    mManager->Prepare(0);
    std::vector<INSTALL_EVENT> events = mRecorder.Events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].id, ZEV_EVENT_ITEMS_CHANGED);
    auto* table = reinterpret_cast<const REGION_TABLE*>(events[0].first);
    mRecorder.Clear();
    mManager->PrepareRegions();
    events = mRecorder.Events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].id, ZEV_EVENT_REGIONS_CHANGED);
    auto* outlines = reinterpret_cast<const REGION_OUTLINES*>(events[0].first);
    EXPECT_EQ(outlines, mManager->GetRegionDefinitions());
    uint32_t key = Item(u"map_western_europe")->region_key;
    ASSERT_EQ(table->regions.count(key), 1u);
    EXPECT_EQ(table->regions.at(key).name, u"Western Europe");
    const REGION_HOTSPOT_DEF& spot = outlines->regions.at(key);
    EXPECT_LT(spot.left, spot.right);
    EXPECT_LT(spot.top, spot.bottom);
    EXPECT_NE(spot.maskColour, 0u);
    // A later collection keeps the queued payloads alive.
    Collect();
    mManager->Prepare(0);
    mManager->PrepareRegions();
    EXPECT_EQ(table->regions.at(key).name, u"Western Europe");
}

TEST_F(InstallFixture, SizesOfAChoiceAndTheDownloadCache)
{
    Start();
    INSTALL_ITEM* map = Item(u"map_western_europe");
    INSTALL_ITEM* voice = Item(u"voice_deu_male");
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_deu_male", INSTALL_ACTION_LATEST}});
    mRecorder.Clear();
    mManager->CalculateSizes(mItems);
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_SPACE_CALCULATED));
    std::list<_DRIVESIZEDETAILS> sizes;
    mManager->GetSizes(sizes);
    // Everything fits: the device's storage alone, no "Download cache" row (which means a full PC).
    ASSERT_EQ(sizes.size(), 1u) << "everything fits";
    const _DRIVESIZEDETAILS& device = sizes.front();
    EXPECT_EQ(device.name, u"internal");
    int64_t added = int64_t(map->versions[2].m_size + voice->versions[0].m_size);
    int64_t onDevice = int64_t(fs::file_size(DeviceDir() / "maps/western_europe.map") +
                               fs::file_size(DeviceDir() / "maps/western_europe.idx"));
    EXPECT_EQ(device.m_removedSize, onDevice);
    // The change: what is written less what it replaces.
    EXPECT_EQ(device.m_addedSize, added - onDevice);
    EXPECT_EQ(device.m_remainingSpaceAfterInstall, device.m_freeSpace + device.m_removedSize - added);
    EXPECT_EQ(device.m_usedSpace, device.m_totalSpace - device.m_freeSpace);
    EXPECT_EQ(device.m_contentSize, int64_t(mManager->GetReservedSize()));
    EXPECT_GT(device.m_contentSize, onDevice);
    EXPECT_EQ(device.m_itemCount, 2u);
}

// The install model hands over copies of the records (its snapshot of the
// choices): they count as the records do; a copy naming other content, or
// with other versions, counts as nothing.
TEST_F(InstallFixture, CopiesOfTheRecordsCountAsTheRecords)
{
    Start();
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_deu_male", INSTALL_ACTION_LATEST}});
    auto planned = [&](const std::vector<INSTALL_ITEM*>& items)
    {
        mManager->CalculateSizes(items);
        std::list<_DRIVESIZEDETAILS> sizes;
        mManager->GetSizes(sizes);
        return sizes.empty() ? std::make_pair(int64_t(-1), 0u)
                             : std::make_pair(sizes.front().m_addedSize, sizes.front().m_itemCount);
    };
    const auto fromRecords = planned(mItems);
    ASSERT_EQ(fromRecords.second, 2u);

    const std::vector<std::pair<const char*, std::function<void(INSTALL_ITEM&)>>> cases = {
        {"unchanged copies", [](INSTALL_ITEM&) {}},
        {"other content", [](INSTALL_ITEM& copy) { copy.removal_key = u"other"; }},
        {"other versions", [](INSTALL_ITEM& copy) { copy.versions.pop_back(); }},
    };
    for (const auto& [name, change] : cases)
    {
        std::vector<INSTALL_ITEM> copies;
        for (const INSTALL_ITEM* item : mItems)
            copies.push_back(*item);
        std::vector<INSTALL_ITEM*> pointers;
        for (INSTALL_ITEM& copy : copies)
        {
            if (copy.removal_key == u"voice_deu_male")
                change(copy);
            pointers.push_back(&copy);
        }
        const auto fromCopies = planned(pointers);
        if (std::string(name) == "unchanged copies")
            EXPECT_EQ(fromCopies, fromRecords) << name;
        else
            EXPECT_EQ(fromCopies.second, 1u) << name;
    }
}

// A service of the test's own: documents written by hand.
class OwnServiceFixture : public InstallFixture
{
protected:
    void Serve(const std::string& catalogue)
    {
        fs::path data = Dir() / "service";
        WriteText(data / "service.json",
                  R"({"format": 1, "name": "t", "catalogue": "/devices/{swid}/catalogue.json",
                                           "regions": "/regions.json"})");
        WriteText(data / "regions.json", R"({"format": 1, "regions": []})");
        WriteText(data / "devices/DEMO-NAV-0001/catalogue.json", catalogue);
        QUrl url = mService.Start(QString::fromStdString(data.string()));
        ASSERT_FALSE(url.isEmpty()) << mService.LastError().toStdString();
        WriteConfig(url.toString().toStdString());
    }
    static std::string Package(const std::string& path, const std::string& size)
    {
        return R"({"format": 1, "packages": [{"id": "huge", "kind": "map", "region": "", "name": "Huge",
                   "versions": [{"version": "1", "label": "Latest", "size": )" +
               size +
               R"(, "rights": [{"deal": "included", "expiry": 0}], "object": {"type": "x-map/map", "name": "Huge"},
                   "files": [{"path": ")" +
               path + R"(", "size": )" + size +
               R"(, "sha256": "0000000000000000000000000000000000000000000000000000000000000000", "url": "/x"}]}]}]})";
    }
    // A catalogue of count packages, the first a newer version of the device's
    // western Europe map.
    static std::string ManyPackages(size_t count)
    {
        std::string text = R"({"format": 1, "packages": [)";
        for (size_t i = 0; i < count; ++i)
        {
            const std::string id = i == 0 ? "map_western_europe" : "p" + std::to_string(i);
            text += (i == 0 ? "" : ",") + std::string(R"({"id": ")") + id +
                    R"(", "kind": "map", "name": "P", "versions": [{"version": "2027.Q1", "size": 1,
                      "rights": [{"deal": "included", "expiry": 0}], "object": {"type": "x-map/map", "name": "P"},
                      "files": [{"path": "maps/)" + id + R"(.map", "size": 1, "sha256": ")" + std::string(64, '0') +
                    R"(", "url": "/x"}]}]})";
        }
        return text + "]}";
    }
    DemoService mService;
};

// Large catalogues are read whole: every package is offered and the device's
// content gets its updates (a catalogue past the old bound of 4,096 packages
// used to give an empty plan without a word).
TEST_F(OwnServiceFixture, ALargeCatalogueIsPlannedWhole)
{
    Serve(ManyPackages(10000));
    Start();
    ASSERT_TRUE(ZEVR_GetLastCatalogueStatus().Succeeded());
    EXPECT_GE(mItems.size(), 10000u);
    EXPECT_TRUE(Item(u"map_western_europe")->has_update);
    EXPECT_NE(Item(u"p9999")->handle, 0u);
}

TEST_F(OwnServiceFixture, AChoiceThatFitsNowhereIsListedAsNotFit)
{
    Serve(Package("maps/huge.map", "17592186044416")); // 16 TiB
    Start();
    ASSERT_TRUE(ZEVR_GetLastCatalogueStatus().Succeeded());
    Choose({{u"huge", INSTALL_ACTION_LATEST}});
    mManager->CalculateSizes(mItems);
    std::list<_DRIVESIZEDETAILS> sizes;
    mManager->GetSizes(sizes);
    // The device, the full download cache (the PC), and what fits nowhere.
    ASSERT_EQ(sizes.size(), 3u);
    std::vector<_DRIVESIZEDETAILS> rows(sizes.begin(), sizes.end());
    EXPECT_EQ(rows[1].name, u"Download cache");
    EXPECT_EQ(rows[1].m_addedSize, int64_t(17592186044416));
    EXPECT_EQ(rows[2].name, u"Not fit");
    EXPECT_GT(rows[2].m_addedSize, 0);
    // The device is filled: what is missing (there or in the cache, the larger) is the "Not fit" row's.
    EXPECT_EQ(rows[0].m_remainingSpaceAfterInstall, 0);
    EXPECT_GE(rows[2].m_addedSize, rows[0].m_addedSize - rows[0].m_freeSpace);

    // A partial download already in the cache needs that much less room.
    WriteText(WorkingDir() / "downloads/huge/1/maps/huge.map.filepart", std::string(1000, 'v'));
    mManager->CalculateSizes(mItems);
    mManager->GetSizes(sizes);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(std::next(sizes.begin())->m_addedSize, int64_t(17592186044416) - 1000);
}

TEST_F(OwnServiceFixture, MalformedOrTooLargeCataloguesAreRefused)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"path leaving the root", Package("../outside.map", "10")},
        {"absolute path", Package("/etc/passwd", "10")},
        {"path onto the objects", Package("content/x.object", "10")},
        {"sizes that do not add up",
         std::string(Package("maps/a.map", "10"))
             .replace(Package("maps/a.map", "10").find("\"size\": 10,"), 11, "\"size\": 11,")},
        {"a size beyond 64 bits", Package("maps/a.map", "1e30")},
        {"a size of 2^63", Package("maps/a.map", "9223372036854775808")},
        {"not JSON", "{\"format\": 1, \"packages\": ["},
        {"too large", "{\"format\": 1, \"packages\": [], \"pad\": \"" +
                          std::string(backend_detail::kMaxCatalogueBytes, 'x') + "\"}"},
        {"too many packages", ManyPackages(backend_detail::kMaxPackages + 1)},
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE(name);
        mService.Stop();
        Serve(text);
        if (!mStarted)
            Start();
        else
        {
            ZEVR_LoadConfig();
            ZEVR_ResetServiceUrl();
            Collect();
        }
        ZEVSTATUS status = ZEVR_GetLastCatalogueStatus();
        EXPECT_EQ(status, ZEVSTATUS(ZEVSTATUS_SERVER_EDATA_PROBLEM));
        EXPECT_FALSE(status.message.IsEmpty());
        // The user is told why, not shown an empty plan as if all were current.
        std::vector<INSTALL_EVENT> events = mRecorder.Events();
        auto error = std::find_if(events.begin(), events.end(),
                                  [](const INSTALL_EVENT& e) { return e.id == ZEV_EVENT_ERROR; });
        ASSERT_NE(error, events.end());
        EXPECT_EQ(error->statusCode, ZEVSTATUS(ZEVSTATUS_SERVER_EDATA_PROBLEM).code);
        EXPECT_EQ(error->message, std::u16string(status.message.c_str()));
        mRecorder.Clear();
        // The device's own objects are still offered, so they can be removed.
        EXPECT_EQ(Item(u"map_western_europe")->versions.size(), 1u);
    }
}

// A system update the catalogue sends first splits the install in two rounds:
// the first is pending until an install placed that update, and the next
// collection, with the update on the device, is a one-round install again.
TEST_F(OwnServiceFixture, AFirstRoundSystemUpdateMakesTwoRounds)
{
    Start();
    EXPECT_FALSE(mManager->IsMultiRoundInstall()) << "the demo catalogue takes one round";
    EXPECT_FALSE(mManager->IsFirstRoundPending());

    fs::path data = Dir() / "service";
    fs::copy(DemoService::DefaultDataDir().toStdString(), data, fs::copy_options::recursive);
    fs::path path = data / "devices/DEMO-NAV-0001/catalogue.json";
    QJsonObject catalogue = QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(path))).object();
    QJsonObject update = catalogue.value("system_update").toObject();
    ASSERT_FALSE(update.isEmpty());
    update["first_round"] = true;
    catalogue["system_update"] = update;
    WriteText(path, QJsonDocument(catalogue).toJson().toStdString());
    QUrl url = mService.Start(QString::fromStdString(data.string()));
    ASSERT_FALSE(url.isEmpty()) << mService.LastError().toStdString();
    WriteConfig(url.toString().toStdString());
    ZEVR_LoadConfig();
    ZEVR_ResetServiceUrl();
    Collect();
    ASSERT_TRUE(ZEVR_GetLastCatalogueStatus().Succeeded());
    EXPECT_TRUE(mManager->IsMultiRoundInstall());
    EXPECT_TRUE(mManager->IsFirstRoundPending());

    // A failed first round leaves it pending.
    mService.SetCorruptPackages(true);
    Choose({{u"software_navigation", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    EXPECT_TRUE(mManager->IsFirstRoundPending());
    mService.SetCorruptPackages(false);

    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    EXPECT_EQ(ObjectVersion("software_navigation"), update.value("version").toString().toStdString());
    EXPECT_TRUE(mManager->IsMultiRoundInstall()) << "the second round follows";
    EXPECT_FALSE(mManager->IsFirstRoundPending());

    Collect();
    EXPECT_FALSE(mManager->IsMultiRoundInstall());
    EXPECT_FALSE(mManager->IsFirstRoundPending());
}

// The plan comes from the listing's index, read again where the device changed
// since: an object written or removed after the last listing is planned as it
// now is, its files and handle included.
TEST_F(InstallFixture, ThePlanSeesTheDeviceAsItIsNowNotAsLastListed)
{
    Start();
    ASSERT_EQ(Item(u"map_western_europe")->current_version, 1);
    const fs::path object = DeviceDir() / "content/map_western_europe.object";
    std::string text = ReadText(object);
    const size_t at = text.find("version = 2026.Q1");
    ASSERT_NE(at, std::string::npos);
    WriteText(object, text.replace(at, 17, "version = 2025.Q4"));
    WriteText(DeviceDir() / "content/own_notes.object",
              "format = 1\ntype = x-poi/poi\nname = Notes\nversion = 1\nfiles = data/notes.txt\n");
    WriteText(DeviceDir() / "data/notes.txt", "twelve bytes");
    fs::remove(DeviceDir() / "content/voice_eng_female.object");
    Collect();
    EXPECT_EQ(Item(u"map_western_europe")->current_version, 0);
    INSTALL_ITEM* notes = Item(u"own_notes");
    ASSERT_EQ(notes->versions.size(), 1u);
    EXPECT_EQ(notes->versions[0].m_size, 12u);
    EXPECT_NE(notes->versions[0].m_handle, 0u);
    EXPECT_EQ(Item(u"voice_eng_female")->current_version, -1);
    // Its removal takes the files the object lists.
    Choose({{u"own_notes", INSTALL_ACTION_REMOVE}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    EXPECT_FALSE(fs::exists(DeviceDir() / "data/notes.txt"));
}
