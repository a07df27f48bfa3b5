// A backup side for the backup page's tests: records, the manager's and the
// message boxes' answers set by the test, the calls it got recorded.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/backup/backup_page_port.h"

// Answers come from public fields that a test may change between steps, and what the code under
// test does lands in three logs: names of requested backups in started, messages and questions in
// boxes, actions such as stop or delete in calls. Nothing here empties a log, so a test that
// reuses one port for several rounds has to clear it itself.
class TEST_BACKUP_PORT : public BACKUP_PAGE_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return key; }
    std::u16string TranslateResource(uint32_t id) override
    {
        // A text put into resources wins over the generated one; without an entry, id 7 gives
        // "R7".
        const auto it = resources.find(id);
        return it != resources.end() ? it->second : u"R" + Number(id);
    }
    // Just the day of the month is used, so a record dated the 3rd reads "day 3".
    std::u16string FormatRecordTime(const SYSTEMTIME& time) override { return u"day " + Number(time.wDay); }
    std::u16string GetRecordDeviceName(const BACKUP_RECORD& record) override
    {
        // SW1 is the one device with a name. Any other id gives an empty text, which lets tests
        // reach the fallback for a device that has none.
        return record.Swid() == u"SW1" ? u"Car unit" : u"";
    }
    // The fixed text makes the wizard's default name predictable, as its test compares that name
    // literally.
    std::u16string FormatNow24() override { return u"Sunday, 27. December 2026 00:30"; }
    std::u16string GetStatusText(const ZEVSTATUS&) override { return u"the device stopped answering"; }
    bool StartBackup(const std::u16string& name) override
    {
        // The name is logged before the answer is given, so started counts requests, refused ones
        // included.
        started.push_back(name);
        return startAnswer;
    }
    bool HasBackupNamed(const std::u16string& name) override
    {
        // This searches the list that Add fills, so a test makes a name "in use" by adding a
        // record with it.
        return std::any_of(records.begin(), records.end(), [&](auto& r) { return r->Name() == name; });
    }
    bool GetDeviceConnected() override { return connected; }
    void SetDeviceConnected(bool on) override { connected = on; }
    std::u16string GetConnectedDeviceName() override { return u"Car unit"; }
    int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text) override
    {
        // The three parts are joined with bars: severity 2 gives "2|caption|text". Questions carry
        // "?" in place of the number.
        boxes.push_back(Number(severity) + u"|" + caption + u"|" + text);
        return 1;
    }
    int ShowQuestion(const std::u16string& caption, const std::u16string& text) override
    {
        boxes.push_back(u"?|" + caption + u"|" + text);
        return answer;
    }
    void ShowBackupWizard(int mode) override { Call("wizard " + std::to_string(mode)); }
    void ShowCleanRestore(const BACKUP_RECORD_PTR& record) override
    {
        // The local copy makes both iterators below come from the same string. Each character is
        // then narrowed on its own, so the log entry is readable for plain ASCII names.
        const std::u16string name = record->Name();
        Call("clean restore " + std::string(name.begin(), name.end()));
    }
    bool IsDeviceConnected() override { return connected; }
    bool IsDeviceScanCompleted() override { return scanCompleted; }
    std::u16string GetBackupDir() override { return u"/backups"; }
    void ReloadAllRecords() override { Call("reload all"); }
    void GetBackups(std::vector<BACKUP_RECORD_PTR>& out) override { out = records; }
    bool HasNoBackups() override { return records.empty(); }
    bool IsBackupRunning() override { return backupRunning; }
    bool IsRestoreRunning() override { return false; }
    bool IsReconnectingDevice() override { return reconnecting; }
    bool CheckBackupSpace() override { return spaceOk; }
    bool BackupExists(const std::u16string&, const std::u16string& folder) override
    {
        // Existence depends on the folder text alone: "gone" is the missing one, while Add's
        // default "ok" exists.
        return folder != u"gone";
    }
    void RemoveRecord(const BACKUP_RECORD_PTR& record) override
    {
        // Pointers are compared, not names, so a second record with the same name stays in the
        // list.
        std::erase(records, record);
        Call("remove record");
    }
    // The comma operator logs the call first and then yields the answer, so a refused stop shows
    // up in calls too. DeleteBackup works the same way.
    bool Stop(bool) override { return Call("stop"), stopAnswer; }
    bool DeleteBackup(const std::u16string&) override { return Call("delete"), deleteAnswer; }
    void StartRestore(const std::u16string&) override { Call("restore"); }
    BACKUP_RECORD_PTR GetCurrentRecord() override { return current; }
    int64_t GetProgressTotal() override { return total; }
    int64_t GetProgressDone() override { return done; }

    BACKUP_RECORD_PTR Add(const std::u16string& name, int32_t state, const std::u16string& swid = u"SW1",
                          const std::u16string& folder = u"ok")
    {
        SYSTEMTIME time{};
        time.wYear = 2026;
        time.wMonth = 12;
        // The day follows the list's size, so the first record gets day 1 and the second day 2.
        // After a removal the next record can repeat a day already given.
        time.wDay = uint16_t(records.size() + 1);
        records.push_back(std::make_shared<BACKUP_RECORD>(name, folder, time, swid, state));
        // The caller gets the same object the list holds, so changing its state later is seen
        // through GetBackups as well.
        return records.back();
    }
    bool Called(const std::string& what) const
    {
        // The whole entry must match: "wizard" does not find "wizard 1".
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }

    bool connected = true;
    std::map<uint32_t, std::u16string> resources; // texts by id instead of "R<id>"
    bool scanCompleted = true;
    bool backupRunning = false;
    bool reconnecting = false;
    bool spaceOk = true;
    bool stopAnswer = true;
    bool deleteAnswer = true;
    bool startAnswer = true;
    std::vector<std::u16string> started;
    int answer = 4;
    int64_t total = 0;
    int64_t done = 0;
    // This is independent of records. A test that simulates a running backup sets it in addition
    // to calling Add.
    BACKUP_RECORD_PTR current;
    std::vector<BACKUP_RECORD_PTR> records;
    std::vector<std::u16string> boxes;
    std::vector<std::string> calls;

private:
    static std::u16string Number(long long value)
    {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    void Call(const std::string& what) { calls.push_back(what); }
};
