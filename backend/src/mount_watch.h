// The places a device may be found: the folders the configuration names and
// the volumes of the mount table, which is watched for changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend_detail
{

// A place that may hold a device.
struct CANDIDATE
{
    std::string root;
    int32_t connectionKind;
    std::string blockDevice; // volumes only
    bool readOnly = false;   // mounted with "ro"
};

class MOUNT_WATCH
{
public:
    ~MOUNT_WATCH() { Close(); }

    // Takes the table named in section "devices" (the kernel's by default). The
    // kernel's own table tells changes by POLLPRI on File(); a table file of
    // one's own is read again at each look instead.
    void Open();
    void Close();
    int File() const { return mFd; }
    // The table's text; reading the kernel's also re-arms its change signal.
    std::string Read();
    // The configured folders first, then the volumes of file systems a device
    // may carry.
    std::vector<CANDIDATE> Candidates();
    // Where an update disc may be: the folders of section "disc" (keys
    // starting with "folder"), then the mounted ISO 9660 and UDF volumes.
    std::vector<CANDIDATE> DiscCandidates();

private:
    std::string mTable;
    int mFd = -1;
};

// The kernel's "removable" flag of a block device or of its disk.
bool IsRemovableBlockDevice(const std::string& device);

// Whether nothing can be written below root: its volume is read-only or the
// folder refuses this user's writes.
bool IsWriteProtected(const std::string& root);

} // namespace backend_detail
