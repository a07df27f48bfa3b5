// IERROR_REPORT: a zip archive of what went wrong and the newest session logs,
// uploaded to the service's box.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/lumcore/ierror_report.h"

namespace backend_detail
{

class ERROR_REPORT final : public IERROR_REPORT
{
public:
    ERROR_REPORT();
    ~ERROR_REPORT(); // waits for uploads started with StartUploadReport
    ERROR_REPORT(const ERROR_REPORT&) = delete;
    ERROR_REPORT& operator=(const ERROR_REPORT&) = delete;

    bool BuildReport(WSTRING& reportName, const WSTRING& workingDir, const ZEVSTATUS& status,
                     const WSTRING& message, bool activeSync) override;
    bool UploadReport(const WSTRING& reportName, const WSTRING& serviceUrl, const ERROR_REPORT_INFO& info,
                      const WSTRING& productVersion) override;
    ZEVSTATUS StartUploadReport(const WSTRING& reportName, const WSTRING& serviceUrl,
                                const ERROR_REPORT_INFO& info, const WSTRING& productVersion,
                                ZEV_COMPLETION_FUNCTOR* completion) override;

    // Where the session logs are (the shell's logger folder); empty: the
    // working folder's "logs". Any thread.
    static void SetLogDirectory(const std::string& folder);

    // Caps of what a report takes from the logs.
    static constexpr size_t kMaxLogs = 5;
    static constexpr uint64_t kMaxLogBytes = 6u << 20;

    // Waits for every live component's uploads (the back end's shutdown).
    static void JoinAll();

private:
    void JoinUploads();
    ZEVSTATUS Upload(const std::string& name, const std::string& serviceUrl, const ERROR_REPORT_INFO& info,
                     const std::string& productVersion);

    std::mutex mLock;
    std::map<std::string, std::string> mFolders; // report name -> its folder
    struct UPLOAD
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<UPLOAD> mUploads; // finished ones are joined at the next start
};

} // namespace backend_detail
