/*
 * Stands in for the launcher, boxes, device and shell behind ISideBarHost, so that a test can run
 * the real controller and compare plain strings afterwards. Many overrides append a line to calls
 * through Log and take their result from N, a lookup in numbers; Q does both for a yes/no query. A
 * test sets the answers before an event is handled and reads calls back through CallsOf or
 * Actions. Scripted answers (urlsToOpen, vinRuns, boxAnswers) are used up front first, so the
 * order of calls decides which entry is given. Some getters answer without leaving a line.
 */
#pragma once
// A side-bar host for the controller's tests: records every call as one line
// ("ShowInfoMessage(\"Info\", ...)"), answers from numbers and texts the test
// sets per operation, and translates every key to itself.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pages/framework/page_control.h"
#include "pages/sidebar/sidebar_host.h"
#include "recording_view.h"

// The fields are public so that a test can change an answer between two events. Nothing is cleared
// on its own, and nothing is locked: the controller has to call in on the thread that reads the
// results.
class RECORDING_HOST : public ISideBarHost
{
public:
    std::vector<std::string> calls;
    // A key is not in every case the method's own name: BuildItemModel also reads "NotBuilt" and
    // "HasRegions", and the initial-backup getter and setter share "InitialBackup". A misspelt key
    // goes unnoticed and reads as 0.
    std::map<std::string, long long> numbers; // by operation name; 0 when unset
    std::map<std::string, bool> configs;      // "section/key"; the default when unset
    // Both GetDevice and GetConnectedDevice hand this out; whether a device counts as present is
    // decided apart, by the number under each method's name.
    SIDEBAR_DEVICE_INFO device;
    SIDEBAR_DRIVE_MAP freeSpace, totalSpace;
    std::vector<std::u16string> bought;
    bool checkBoxTicked = false; // what the user leaves in a box's check box
    std::u16string downloadUrl, startupSkin;
    std::deque<std::u16string> urlsToOpen; // taken front first
    bool sharedStore = false;              // take from the pages' store instead
    // The vehicle-number check: the connection data, what the user does in
    // each run of the popup (an exhausted script leaves the program), and the
    // answers of the confirmation boxes in order (then numbers["ShowMessageWithCheckbox"]).
    struct VINDOP_RUN
    {
        // 0 copies the fields below into the popup's values; any other result leaves the values as
        // they were passed in.
        int result = 0;
        std::u16string vin, date, message;
        bool changed = false;
    };
    SIDEBAR_VINDOP_SOURCE vinSource;
    std::vector<VINDOP_RUN> vinRuns;
    std::vector<int> boxAnswers;

    // The opening bracket is part of the comparison, so asking for "ShowChangeDir" does not also
    // return the "ShowChangeDirProgress(...)" lines.
    std::vector<std::string> CallsOf(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& line : calls)
            if (line.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(line);
        return out;
    }
    // Calls of the launcher, boxes and shell only (not the queries).
    std::vector<std::string> Actions() const
    {
        // A logged query that is missing here stays in the result and shifts the lines a test
        // expects from a tick. GetDevice, GetConnectedDevice and IsWorkingDirWritable are not
        // listed, so their lines are kept.
        static const char* queries[] = {"GetConfigBool",       "GetDeviceConnected", "IsQuenlo",
                                        "TakeUrlToOpen",        "FileExists",         "GetStartupSkinFile",
                                        "IsReconnectingDevice"};
        std::vector<std::string> out;
        for (const std::string& line : calls)
        {
            bool query = false;
            // Searching backwards from position 0 can match only at the start of the line, which
            // makes rfind a prefix test; a query's name inside a quoted text does not count.
            for (const char* q : queries)
                query = query || line.rfind(std::string(q) + "(", 0) == 0;
            if (!query)
                out.push_back(line);
        }
        return out;
    }

    std::u16string Translate(const std::u16string& key) override { return key; }
    // Puts a plain space before the unit, 10 giving "10 B". The no-break spaces in the expected
    // device label are therefore the controller's work.
    std::u16string FormatSize(int64_t bytes) override { return Utf16(std::to_string(bytes) + " B"); }
    bool GetConfigBool(const char* section, const char* key, bool def) override
    {
        // Only a key that was set overrides the caller's default, so a stored false differs from
        // no entry at all.
        auto it = configs.find(std::string(section) + "/" + key);
        return it != configs.end() ? it->second : def;
    }

    bool GetConnectedDevice(SIDEBAR_DEVICE_INFO& out) override
    {
        Log("GetConnectedDevice");
        // Filled in even when the answer below is false, so only the return value tells the caller
        // whether the data counts.
        out = device;
        return N("GetConnectedDevice") != 0;
    }
    bool GetDevice(SIDEBAR_DEVICE_INFO& out) override
    {
        Log("GetDevice");
        out = device;
        return N("GetDevice") != 0;
    }
    // Leaves no line in calls. The two maps are handed out as set and may differ in size, which
    // the device text test makes use of.
    void GetDriveSpace(SIDEBAR_DRIVE_MAP& free, SIDEBAR_DRIVE_MAP& total) override
    {
        free = freeSpace;
        total = totalSpace;
    }
    bool IsWorkingDirWritable() override { return Q("IsWorkingDirWritable"); }
    bool IsQuenlo() override { return Q("IsQuenlo"); }
    void ReregisterDevice() override { Log("ReregisterDevice"); }
    void DetachDeviceVolume() override { Log("DetachDeviceVolume"); }
    std::u16string GetProductDownloadUrl(const std::u16string& brand) override
    {
        Log("GetProductDownloadUrl", brand);
        return downloadUrl;
    }
    bool GetBoughtPackageNames(std::vector<std::u16string>& names) override
    {
        // Replaces what the caller had in the list; an empty list is still reported as success.
        names = bought;
        return true;
    }
    void SyncCatalogWithTracklog() override { Log("SyncCatalogWithTracklog"); }
    bool DeviceOffersLogUpload() override { return N("DeviceOffersLogUpload") != 0; }
    bool GetUploadConsent() override { return N("GetUploadConsent") != 0; }
    void SetUploadConsent(bool on) override { Log("SetUploadConsent", on); }
    uint32_t GetAskUploadLogs() override
    {
        // Reads the map directly because N cannot tell an unset number from a stored 0. Here unset
        // means 1, the question may be asked, while 0 is the stored "never again".
        auto it = numbers.find("GetAskUploadLogs");
        return it != numbers.end() ? uint32_t(it->second) : 1;
    }
    void SetAskUploadLogs(uint32_t value) override { Log("SetAskUploadLogs", value); }

    bool IsReconnectingDevice() override { return Q("IsReconnectingDevice"); }
    bool HasNoBackups() override { return N("HasNoBackups") != 0; }
    bool CheckBackupSpace() override { return N("CheckBackupSpace") != 0; }
    bool BuildItemModel(bool& built, bool& hasRegions) override
    {
        // The three numbers are independent. With none set the call fails yet reports built as
        // true; BuildItemModel 1 with NotBuilt 1 gives a model that exists but still waits.
        built = N("NotBuilt") == 0;
        hasRegions = N("HasRegions") != 0;
        return N("BuildItemModel") != 0;
    }

    bool GetDeviceConnected() override { return Q("GetDeviceConnected"); }
    void SetDeviceConnected(bool connected) override { Log("SetDeviceConnected", connected); }
    void SetDeviceInfoReady() override { Log("SetDeviceInfoReady"); }
    bool GetInitialBackup() override { return N("InitialBackup") != 0; }
    void SetInitialBackup(bool armed) override
    {
        // Written back so that GetInitialBackup sees the change: once the controller has disarmed
        // the flag, a second recommendation finds it off. Setters such as SetUploadConsent only
        // leave their line.
        numbers["InitialBackup"] = armed;
        Log("SetInitialBackup", armed);
    }
    bool IsSdWarningSuppressed() override { return N("IsSdWarningSuppressed") != 0; }
    void SetSdWarningSuppressed(bool on) override { Log("SetSdWarningSuppressed", on); }
    bool IsBackupWarningSuppressed() override { return N("IsBackupWarningSuppressed") != 0; }
    void SetBackupWarningSuppressed(bool on) override { Log("SetBackupWarningSuppressed", on); }
    void CheckDirectoryMove(int kind, const std::u16string& folder) override
    {
        Log("CheckDirectoryMove", kind, folder);
    }
    std::u16string GetRuntimeDir() override { return u"runtime"; }
    std::u16string GetStartupSkinFile() override
    {
        Log("GetStartupSkinFile");
        return startupSkin;
    }
    bool FileExists(const std::u16string& path) override
    {
        Log("FileExists", path);
        // One answer serves every path; the path itself can be checked only in the recorded line.
        return N("FileExists") != 0;
    }
    void SwitchSkin(const std::u16string& file) override { Log("SwitchSkin", file); }
    bool TakeUrlToOpen(std::u16string& url) override
    {
        Log("TakeUrlToOpen");
        // The request is logged before the source is chosen. With the shared store, urlsToOpen is
        // neither read nor emptied.
        if (sharedStore)
            return CPageControl::GetMainAppControl()->TakeUrlToOpen(url);
        if (urlsToOpen.empty())
            return false;
        url = urlsToOpen.front();
        urlsToOpen.pop_front();
        return true;
    }
    std::u16string GetPostInstallInstruction() override { return u"post-install"; }

    int ShowInfoMessage(const std::u16string& title, const std::u16string& text, bool links,
                        bool closeOnDisconnect) override
    {
        Log("ShowInfoMessage", title, text, links, closeOnDisconnect);
        return 1;
    }
    int ShowWarningMessage(const std::u16string& title, const std::u16string& text) override
    {
        Log("ShowWarningMessage", title, text);
        return 1;
    }
    int ShowErrorMessage(const std::u16string& title, const std::u16string& text) override
    {
        Log("ShowErrorMessage", title, text);
        return 1;
    }
    int ShowMessageWithCheckbox(int severity, const std::u16string& title, const std::u16string&, int buttons,
                                bool, const std::u16string& checkText, bool& checked,
                                const SIDEBAR_BUTTON_TEXTS& buttonTexts) override
    {
        // Collects the buttons as result and caption, such as 4:"Yes" 2:"No", each followed by a
        // space; that is why expected lines end in a space before the bracket. The box's text and
        // the unnamed flag are not recorded.
        std::string captions;
        for (const auto& [result, caption] : buttonTexts)
            captions += std::to_string(result) + ":" + RecordText(caption) + " ";
        Log("ShowMessageWithCheckbox", severity, title, buttons, checkText, captions);
        // Set whichever button is answered, so a test can combine "No" with a ticked box.
        checked = checkBoxTicked;
        // Scripted answers go first: with boxAnswers {4, 2} the first two boxes get 4 and 2, and
        // later ones fall back to the number.
        if (!boxAnswers.empty())
        {
            const int answer = boxAnswers.front();
            boxAnswers.erase(boxAnswers.begin());
            return answer;
        }
        return int(N("ShowMessageWithCheckbox"));
    }

    bool SwitchToView(int viewId, bool deviceConnected, int mode, bool force) override
    {
        Log("SwitchToView", viewId, deviceConnected, mode, force);
        return N("SwitchToView") != 0;
    }
    void CloseUI(bool synchronous) override { Log("CloseUI", synchronous); }
    void Restart() override { Log("Restart"); }
    void OpenExternalUrl(const std::u16string& url) override { Log("OpenExternalUrl", url); }
    // Log returns nothing, so the comma operator runs it and then yields the 0 to return. The
    // one-line popups below work the same way.
    int ShowChangeDir(int mode) override { return Log("ShowChangeDir", mode), 0; }
    int ShowChangeDirProgress(const std::u16string& folder, int mode) override
    {
        return Log("ShowChangeDirProgress", folder, mode), 0;
    }
    int ShowCleanExpired(const std::list<uint32_t>& expired) override
    {
        // Only the length of the list is recorded, not the ids in it.
        return Log("ShowCleanExpired", int(expired.size())), 0;
    }
    int ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST&) override { return Log("ShowRootSwUpdate"), 0; }
    int ShowSelfUpdate(const SELF_UPDATE_REQUEST* request) override
    {
        // A null request is told apart from a real one, but the request's content is not recorded.
        return Log("ShowSelfUpdate", request != nullptr), 0;
    }
    int AskSelfUpdate(bool mandatory) override { return Log("AskSelfUpdate", mandatory), 0; }
    int ShowHistory() override { return Log("ShowHistory"), 0; }
    int ShowAbout() override { return Log("ShowAbout"), 0; }
    int ShowEula(int mode) override { return Log("ShowEula", mode), 0; }
    int ShowSwUpdatePage() override { return Log("ShowSwUpdatePage"), 0; }
    int ShowInstallWizard(int mode) override { return Log("ShowInstallWizard", mode), 0; }
    int ShowInstallAdvanced() override { return Log("ShowInstallAdvanced"), 0; }
    int StartInstall() override { return Log("StartInstall"), 0; }
    int AskMakeBackup() override { return Log("AskMakeBackup"), int(N("AskMakeBackup")); }
    int ShowBackupWizard(int mode) override { return Log("ShowBackupWizard", mode), 0; }
    int ShowImport(int mode, bool checkBackupSpace, const std::u16string& folder,
                   const std::list<std::u16string>& files) override
    {
        std::string list;
        for (const auto& file : files)
            list += RecordText(file) + " ";
        return Log("ShowImport", mode, checkBackupSpace, folder, list), 0;
    }
    int ShowErrorReport(const ZEVSTATUS& status, const std::u16string& message) override
    {
        return Log("ShowErrorReport", int(status.GetSeverity()), message), 0;
    }
    int ShowIssueReport(const ZEVSTATUS& status) override
    {
        // Records whether the status is the system-info one, not its number.
        return Log("ShowIssueReport", status.code == ZEVSTATUS(ZEVSTATUS_SYSTEM_INFO).code), 0;
    }

    SIDEBAR_VINDOP_SOURCE GetVinDopSource() override
    {
        Log("GetVinDopSource");
        return vinSource;
    }
    int RunVinDopPopup(VINDOP_VALUES& values) override
    {
        // Logged before the script changes the values, so the line shows what the controller
        // offered in this run, including what it kept from an earlier one.
        Log("RunVinDopPopup", values.vin, values.date, values.vinEditable, values.header);
        if (vinRuns.empty())
            return 1;
        // A copy, because the erase on the next line would leave a reference to the front entry
        // dangling.
        const VINDOP_RUN run = vinRuns.front();
        vinRuns.erase(vinRuns.begin());
        if (run.result == 0)
        {
            values.vin = run.vin;
            values.date = run.date;
            values.message = run.message;
            values.changed = run.changed;
        }
        return run.result;
    }
    void RedrawMainWindow() override { Log("RedrawMainWindow"); }
    bool IsClosePending() override { return N("IsClosePending") != 0; }
    void SetForceExit() override { Log("SetForceExit"); }
    void FireVinDopAnswer(const std::u16string& vin, int64_t date) override
    {
        Log("FireVinDopAnswer", vin, date);
    }

    // Turns each byte into one UTF-16 unit, which is right for ASCII text only.
    static std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

private:
    long long N(const std::string& name) const
    {
        // Uses find because operator[] would add the missing key and could not be called from a
        // const method.
        auto it = numbers.find(name);
        return it != numbers.end() ? it->second : 0;
    }
    // The line is logged for a false answer too, so a test can see that the question was asked.
    bool Q(const std::string& name)
    {
        Log(name.c_str());
        return N(name) != 0;
    }
    // Needed beside the template below, which would write a bool as 1 or 0. For bool and the two
    // string types the plain overloads win over the template.
    static std::string Arg(bool value) { return value ? "true" : "false"; }
    static std::string Arg(const std::u16string& text) { return RecordText(text); }
    static std::string Arg(const std::string& text) { return text; }
    template <class T> static std::string Arg(T value) { return std::to_string(value); }
    template <class... A> void Log(const char* name, const A&... args)
    {
        std::string line = std::string(name) + "(";
        // The fold runs from left to right, so the flag is still true for the first argument only
        // and the others get a comma before them. Log("CheckDirectoryMove", 0, u"newdir") gives
        // CheckDirectoryMove(0, "newdir"), and no arguments give an empty pair of brackets.
        bool first = true;
        ((line += (first ? "" : ", ") + Arg(args), first = false), ...);
        calls.push_back(line + ")");
    }
};
