// ISELF_UPDATE over the service's manifest, with the model tree
// "pellora.selfupdate" the self-update popup drives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "baselib/lumcore/iself_update.h"

namespace backend_detail
{

// What the manifest offers (service/README.md, "Program update").
struct SELF_UPDATE_MANIFEST
{
    std::string version;
    uint32_t versionNumber = 0;
    bool mandatory = false;
    std::string packageName;
    std::string file; // plain name
    uint64_t size = 0;
    std::string sha256; // 64 lowercase hex digits
    std::string url;    // resolved, http(s)
};

// Checks a manifest document; false with why set when it is not one.
bool ParseSelfUpdateManifest(const std::string& body, SELF_UPDATE_MANIFEST& out, std::string& why);

// Starts the checked installer from its path as the argument vector's only
// word (never through a shell); the installer takes over from the program.
using SELF_UPDATE_LAUNCHER = std::function<ZEVSTATUS(const std::string& installer)>;

class SELF_UPDATE final : public ISELF_UPDATE
{
public:
    SELF_UPDATE();
    ~SELF_UPDATE();
    SELF_UPDATE(const SELF_UPDATE&) = delete;
    SELF_UPDATE& operator=(const SELF_UPDATE&) = delete;

    bool IsUpdateAvailable() override;
    uintptr_t GetMandatoryFlag() override;
    unsigned long GetVersionNumber() override;
    ZEVSTATUS StartUpdate() override;
    void StopUpdate() override;
    int32_t GetState() override;
    WSTRING GetStatusMessage() override;

    // The running program's version, compared with the service's manifest.
    static void SetRunningVersion(uint32_t major, uint32_t minor, uint32_t patch);
    // Replaces the launcher (tests); null restores the process start.
    static void SetLauncher(SELF_UPDATE_LAUNCHER launcher);
    // Waits for a download started by StartUpdate to end (tests, shutdown).
    void WaitForDownload();
    // Stops every live component's download and waits for it (the back end's shutdown).
    static void StopAll();

    struct CORE;

private:
    // The model's calls (UI thread).
    void OnStartCall();
    void OnStopCall();
    void Download();
    // Reads the manifest into the core; whether it offers a newer version. The
    // state changes to available or up to date unless a download asked.
    bool CheckManifest(bool downloading);

    std::shared_ptr<CORE> mCore;
    std::mutex mThreadLock;
    std::thread mThread;
    std::atomic<bool> mCancel{false};
};

} // namespace backend_detail
