// The settings controllers against a port whose answers the test sets and
// whose calls it records as lines ("SetKeepCache(1)"), and a recording view.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "event_script.h"
#include "pages/settings/settings_port.h"
#include "recording_view.h"

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Getters answer from the public fields and leave no line in calls; setters leave a line and
// change no field. After SetKeepCache(false) GetKeepCache still returns the old value, so a test
// that wants a write read back must set the field itself. Because reads are silent, a test can
// compare the whole of calls with the writes it expects.
class TEST_SETTINGS_PORT final : public SETTINGS_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    // The map key joins section and key with a slash, as in "design/show_statusline". A missing
    // entry gives the caller's default, so a test enters just what should differ from it. Any
    // non-zero number counts as true.
    bool GetConfigBool(const char* section, const char* key, bool def) override
    {
        auto it = config.find(std::string(section) + "/" + key);
        return it != config.end() ? it->second != 0 : def;
    }
    int GetConfigInt(const char* section, const char* key, int def) override
    {
        auto it = config.find(std::string(section) + "/" + key);
        return it != config.end() ? it->second : def;
    }
    bool GetShowStatusline() override { return statusline; }
    void SetShowStatusline(bool on) override { Log("SetShowStatusline", on); }
    bool GetShowTooltips() override { return tooltips; }
    void SetShowTooltips(bool on) override { Log("SetShowTooltips", on); }
    bool GetKeepCache() override { return keepCache; }
    void SetKeepCache(bool on) override { Log("SetKeepCache", on); }
    bool GetUseUpdateDisc() override { return updateDisc; }
    void SetUseUpdateDisc(bool on) override { Log("SetUseUpdateDisc", on); }
    // A missing entry leaves value untouched, so the starting value of the caller stands. That
    // keeps "not stored" apart from a stored 0.
    void ReadUserSetting(const char16_t* name, uint32_t& value) override
    {
        auto it = settings.find(Narrow(name));
        if (it != settings.end())
            value = it->second;
    }
    // Goes to calls and not into settings: a later ReadUserSetting still sees what the test put
    // there.
    void SetUserSetting(const char16_t* name, uint32_t value) override
    {
        Log("SetUserSetting", Narrow(name) + "=" + std::to_string(value));
    }
    std::vector<SETTINGS_LANGUAGE> GetLanguages() override { return languages; }
    int GetLanguageId() override { return languageId; }
    void ChangeLanguage(int lcid) override { Log("ChangeLanguage", lcid); }
    bool IsOperationInProgress() override { return operation; }
    bool IsInstallInProgress() override { return install; }
    bool IsRestoreRunning() override { return restore; }
    bool IsBackupRunning() override { return backup; }
    bool IsDownloadManagerBusy() override { return downloads; }
    void SetDiscardCache(bool discard) override { Log("SetDiscardCache", discard); }
    // The result is whatever clearCode holds: 0 takes the caller down the success path, and a test
    // sets another code, such as 0x10003, for the failure path.
    ZEVSTATUS ClearDownloadCache() override
    {
        Log("ClearDownloadCache", "");
        return ZEVSTATUS(clearCode);
    }
    void SyncCatalogWithTracklog() override { Log("SyncCatalogWithTracklog", ""); }
    bool GetTracklogConsent() override { return tracklog; }
    void SetTracklogConsent(bool on) override { Log("SetTracklogConsent", on); }
    void UploadLogs() override { Log("UploadLogs", ""); }
    int ShowInfoMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("Info", caption, text);
    }
    int ShowWarningMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("Warning", caption, text);
    }
    int ShowErrorMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("Error", caption, text);
    }
    std::u16string GetWorkingDir() override { return workingDir; }
    std::u16string GetBackupDir() override { return backupDir; }
    void SetBackupDir(const std::u16string& target) override { Log("SetBackupDir", Narrow(target)); }
    bool IsQuenlo() override { return quenlo; }
    void CheckDirectoryMove(int kind, const std::u16string& target) override
    {
        Log("CheckDirectoryMove", std::to_string(kind) + "," + Narrow(target));
    }
    // Returns 1 at once, with no window. The line has target before kind, while CheckDirectoryMove
    // writes kind before target, so expected lines must follow the order of the call they name.
    int ShowChangeDirProgress(const std::u16string& target, int kind) override
    {
        Log("ShowChangeDirProgress", Narrow(target) + "," + std::to_string(kind));
        return 1;
    }
    // Starts nothing: the completion is neither run nor freed here, just kept in lastCompletion
    // for the test. MoveBackupDirectory uses the same slot, so a second move of either kind
    // replaces the first pointer.
    ZEVSTATUS MoveWorkingDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        Log("MoveWorkingDirectory", Narrow(target));
        lastCompletion = completion;
        return ZEVSTATUS(0);
    }
    ZEVSTATUS MoveBackupDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        Log("MoveBackupDirectory", Narrow(target));
        lastCompletion = completion;
        return ZEVSTATUS(0);
    }
    std::u16string GetActivePackPath() override { return packPath; }
    void ReloadLanguagePacks() override { Log("ReloadLanguagePacks", ""); }
    void FireEvent(uint32_t id, intptr_t first) override
    {
        // Room for the longest line: 8 hex digits, a comma, 20 characters of a 64-bit decimal with
        // its sign and the final zero make 30. The id is in upper-case hex without a prefix, so id
        // 0x1F with 5 gives "FireEvent(1F,5)".
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%X,%ld", unsigned(id), long(first));
        Log("FireEvent", buffer);
    }
    void ExitProgram() override { Log("ExitProgram", ""); }

    // Compares whole lines, arguments and brackets included; a bare method name finds nothing.
    bool Called(const std::string& line) const
    {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::map<std::string, int> config;
    std::map<std::string, uint32_t> settings;
    std::vector<SETTINGS_LANGUAGE> languages;
    int languageId = 2057;
    bool statusline = false, tooltips = false, keepCache = true, updateDisc = false, tracklog = false;
    bool operation = false, install = false, restore = false, backup = false, downloads = false;
    bool quenlo = false;
    uint32_t clearCode = 0;
    std::u16string workingDir = u"/data/maps", backupDir = u"/data/backups", packPath;
    ZEV_COMPLETION_FUNCTOR* lastCompletion = nullptr;
    std::vector<std::string> calls;

private:
    // A bool is written as 1 or 0, so SetKeepCache(true) gives "SetKeepCache(1)".
    void Log(const char* name, bool on) { Log(name, std::string(on ? "1" : "0")); }
    void Log(const char* name, int value) { Log(name, std::to_string(value)); }
    void Log(const char* name, const std::string& text)
    {
        calls.push_back(std::string(name) + "(" + text + ")");
    }
    // Needed for the calls that pass "": without this overload a literal would turn into bool
    // rather than std::string, since the built-in conversion wins, and the line would read
    // "UploadLogs(1)".
    void Log(const char* name, const char* text) { Log(name, std::string(text)); }
    // The message boxes answer 1 without waiting. Caption and text share one line, split by '|',
    // for example "Error([Error]|[text])" when both went through TranslateText.
    int Box(const char* kind, const std::u16string& caption, const std::u16string& text)
    {
        Log(kind, Narrow(caption) + "|" + Narrow(text));
        return 1;
    }
};

// A controller on a recording view (the view owns it), started as a page starts it.
template <class CONTROL> struct PAGE_UNDER_TEST
{
    RECORDING_VIEW* view = new RECORDING_VIEW;
    // Must stay below view: members are initialised in the order of declaration, and this one
    // takes the pointer from view.
    std::unique_ptr<RECORDING_VIEW> owner{view};
    CONTROL* control = nullptr;

    // Ties controller and view to each other but does not start the page. The port must already
    // hold what the controller reads this early: the Advanced page's SetMode line is there before
    // Start runs.
    explicit PAGE_UNDER_TEST(TEST_SETTINGS_PORT& port)
    {
        control = new CONTROL(port);
        control->SetView(view);
        view->SetControl(control);
    }
    // Kept apart from the constructor so that a test can still change the port between the two, as
    // the language button test does with its busy flags.
    void Start()
    {
        control->RegisterItemIDs();
        control->OnViewCreated();
    }
    // The last EnableItem line of a dialog item: 1, 0, or -1 when none.
    int LastEnable(int itemId) const
    {
        int state = -1;
        // The comma and blank end the number, so item 100 does not match a line of item 1004.
        const std::string prefix = "EnableItem(" + std::to_string(itemId) + ", ";
        for (const std::string& line : view->Calls())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                state = line.compare(prefix.size(), 4, "true") == 0 ? 1 : 0;
        }
        return state;
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = view->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
};
