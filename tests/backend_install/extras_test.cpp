/*
 * Checks three things beside the ordinary install: the download of newer language packs, an
 * install read from a disc folder in place of the service, and the lookup of configured link keys.
 * Each test writes its own configuration before the calls that depend on it. Where no Start
 * follows, ZEVR_LoadConfig and then ZEVR_ResetServiceUrl put the new settings into effect.
 */
#include "install_fixture.h"

#include "backend/zevr_language.h"

class LanguageFixture : public InstallFixture
{
protected:
    // Sets up a service with no regions and a single language pack, content 4101 at version 3. The
    // documents are written before the service starts, and the configuration after it, because the
    // address is known only then.
    void Serve()
    {
        fs::path data = Dir() / "service";
        WriteText(data / "service.json",
                  R"({"format": 1, "name": "t", "catalogue": "/devices/{swid}/catalogue.json",
                                           "regions": "/regions.json", "languages": "/languages.json"})");
        WriteText(data / "regions.json", R"({"format": 1, "regions": []})");
        WriteText(data / "languages.json",
                  R"({"format": 1, "packs": [{"key": "TST", "name": "Test", "file": "test.zip",
                                              "content_id": 4101, "version": 3}]})");
        // The content need not be a real archive: the test compares only its bytes.
        WriteText(Dir() / "lang/test.zip", std::string(50000, 'z'));
        mService.SetLanguageDir(QString::fromStdString((Dir() / "lang").string()));
        QUrl url = mService.Start(QString::fromStdString(data.string()));
        ASSERT_FALSE(url.isEmpty()) << mService.LastError().toStdString();
        WriteConfig(url.toString().toStdString());
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
        ZEVR_Initialize(u"tests");
    }
    // A member, so the service stays up for the whole test and each case can change how it
    // behaves.
    DemoService mService;
};

TEST_F(LanguageFixture, NewerPacksAreDownloadedAndChecked)
{
    Serve();
    fs::path folder = WorkingDir() / "config/localization/temp";
    // The limit is the version the caller already has, compared with the pack's 3: a limit of 3
    // finds nothing newer, a limit of 2 does. Nothing newer, or an unknown content id, is a
    // success without an update; damaged content is a failure.
    struct CASE
    {
        uint64_t limit;
        uint32_t contentId;
        bool corrupt;
        bool switched; // true bytes, a cut, then other content for the resume
        bool updated;
        bool succeeded;
    };
    // The successful download must stay last, since each round empties the folder and the hash
    // comparison after the loop needs its file.
    for (const CASE& c :
         {CASE{3, 4101, false, false, false, true}, CASE{2, 9999, false, false, false, true},
          CASE{2, 4101, true, false, false, false}, CASE{2, 4101, false, true, false, false},
          CASE{2, 4101, false, false, true, true}})
    {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.contentId) +
                     (c.corrupt ? " corrupt" : "") + (c.switched ? " switched" : ""));
        fs::remove_all(folder);
        mService.SetCorruptPackages(c.corrupt);
        // The pack is 50000 bytes, so a cut at 20000 leaves a part to resume. The zeros in the
        // other rounds ask for no cut and no switch.
        mService.CutNextDownloads(c.switched ? 1 : 0, 20000);
        mService.SwitchNextResumes(c.switched ? 1 : 0);
        std::map<uint32_t, CID_INFO> request = {{c.contentId, CID_INFO{c.limit, c.contentId}}};
        // Starts true, so the cases expecting false show that the call sets it even when it fails.
        bool updated = true;
        ZEVSTATUS status =
            ZEVR_DownloadUpdatedPelloraInstaces(request, u"config/localization/temp/", updated);
        EXPECT_EQ(status.Succeeded(), c.succeeded);
        EXPECT_EQ(updated, c.updated);
        EXPECT_EQ(fs::exists(folder / "test.zip"), c.updated);
        if (fs::exists(folder))
        {
            // A failed download must not leave its partial file behind either.
            EXPECT_TRUE(PartFiles(folder).empty());
        }
    }
    EXPECT_EQ(Sha256(folder / "test.zip"), Sha256(Dir() / "lang/test.zip"));
    bool updated = false;
    // The target is refused even though the request is empty and nothing would be written.
    EXPECT_FALSE(ZEVR_DownloadUpdatedPelloraInstaces({}, u"../outside", updated).Succeeded());

    // A folder of the working folder that is a link gets no pack.
    fs::remove_all(folder);
    fs::create_directories(Dir() / "outside");
    fs::create_directory_symlink(Dir() / "outside", folder);
    mService.SetCorruptPackages(false);
    // This request succeeded in the last case above, so only the link can make it fail. The empty
    // directory behind the link shows that nothing was written through it.
    EXPECT_FALSE(ZEVR_DownloadUpdatedPelloraInstaces({{4101, CID_INFO{2, 4101}}}, u"config/localization/temp/",
                                                     updated)
                     .Succeeded());
    EXPECT_TRUE(fs::is_empty(Dir() / "outside"));
}

TEST_F(InstallFixture, UpdateDiscIsReadInsteadOfTheService)
{
    // A disc: the catalogue and the package files, no service reachable.
    fs::path disc = Dir() / "disc";
    fs::path data = DemoService::DefaultDataDir().toStdString();
    // The disc holds the catalogue at its root and the packages folder beside it, without the
    // service's per-device directories.
    fs::create_directories(disc);
    fs::copy_file(data / "devices/DEMO-NAV-0001/catalogue.json", disc / "catalogue.json");
    fs::copy(data / "packages", disc / "packages", fs::copy_options::recursive);
    WriteConfig("http://127.0.0.1:9/", "update_disc = \"" + disc.string() + "\"\n");
    // Set before Start, so that the first collection already reads the disc.
    ZEVR_SetUseUpdateDisc(1);
    Start();
    EXPECT_TRUE(ZEVR_GetLastCatalogueStatus().Succeeded());
    Choose({{u"voice_deu_male", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    EXPECT_EQ(ObjectVersion("voice_deu_male"), "1.1");
    ZEVR_SetUseUpdateDisc(0);
    // The status belongs to the latest collection, so a new one is needed after the switch back.
    Collect();
    EXPECT_FALSE(ZEVR_GetLastCatalogueStatus().Succeeded()) << "without the disc the dead service is asked";
}

TEST_F(InstallFixture, LinkKeysResolveToHttpAddressesOnly)
{
    WriteConfig(Service().BaseUrl().toString().toStdString(),
                "[urls]\nhelp = \"https://help.example/x\"\nshop = \"/shop/index.html\"\nbad = "
                "\"file:///etc/passwd\"\n");
    ZEVR_LoadConfig();
    ZEVR_ResetServiceUrl();
    std::u16string url;
    EXPECT_TRUE(ZEVR_GetUrl(u"help", url).Succeeded());
    EXPECT_EQ(url, u"https://help.example/x");
    EXPECT_TRUE(ZEVR_GetUrl(u"shop", url).Succeeded());
    // A path is joined to the service's base address, which ends in a slash, so the key's own
    // leading slash is dropped. A full web address, as for help, is returned unchanged.
    EXPECT_EQ(url, (Service().BaseUrl().toString() + "shop/index.html").toStdU16String());
    // The string still holds the shop address when the loop begins, so the first pass shows that a
    // failed lookup clears it. A file address is refused just like a key that is not configured.
    for (const char16_t* key : {u"bad", u"missing"})
    {
        EXPECT_FALSE(ZEVR_GetUrl(key, url).Succeeded());
        EXPECT_TRUE(url.empty());
    }
}
