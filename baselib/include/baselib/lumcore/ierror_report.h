// The framework's error-report component: packs a report (what went wrong, the
// program's logs) into one archive and uploads it to the service.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/status/zevstatus.h"

// What the caller tells the service beside the archive.
struct ERROR_REPORT_INFO
{
    WSTRING deviceText;   // the device record's report text
    WSTRING loginName;    // the user's login name, empty when nobody is logged in
    uint32_t number1 = 0; // the device record's two report numbers
    uint32_t number2 = 0;
    WSTRING statusCode; // the reported status's code as "%08X"
};

class IERROR_REPORT
{
public:
    GCOM_INTERFACE_NAME(IERROR_REPORT)

    // Builds the report archive under workingDir ("reports/") from the status,
    // the message (the user's notes) and the newest session logs; activeSync is
    // whether the device is connected through a desktop link. Fills reportName
    // (the archive's file name) and answers whether the archive was written.
    virtual bool BuildReport(WSTRING& reportName, const WSTRING& workingDir, const ZEVSTATUS& status,
                             const WSTRING& message, bool activeSync) = 0;
    // Uploads the report built under that name to the service at serviceUrl
    // (http or https) with the information record and the program version.
    // Blocks the caller until the service answered or the bounded attempts
    // ended; true only when the service stored it.
    virtual bool UploadReport(const WSTRING& reportName, const WSTRING& serviceUrl,
                              const ERROR_REPORT_INFO& info, const WSTRING& productVersion) = 0;
    // The same upload on a thread of the component: returns at once; the
    // completion (taken over, deleted after its call; null allowed) is called
    // there once with the result status, first word 1 when stored, else 0.
    virtual ZEVSTATUS StartUploadReport(const WSTRING& reportName, const WSTRING& serviceUrl,
                                        const ERROR_REPORT_INFO& info, const WSTRING& productVersion,
                                        ZEV_COMPLETION_FUNCTOR* completion) = 0;

protected:
    ~IERROR_REPORT() = default;
};
