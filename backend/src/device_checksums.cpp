// The device checksum list: every regular file of the connected device with its
// SHA-256, in the form sha256sum reads back, so a copy of the list checks the
// device from its folder.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/zevr_device.h"
#include "backend/zevr_shell.h"
#include "backend_text.h"
#include "install/install_files.h"

using namespace backend_detail;

namespace
{
std::u16string ChecksumListOf(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // Links are listed by neither kind: a link may lead off the device.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error))
    {
        const fs::file_status status = it->symlink_status(error);
        if (!error && fs::is_regular_file(status))
            files.push_back(fs::relative(it->path(), root, error).generic_string());
    }
    std::sort(files.begin(), files.end());
    std::u16string list;
    for (const std::string& file : files)
    {
        std::string sum = Sha256OfFile(root + "/" + file);
        if (sum.empty())
            sum = "unreadable";
        // A name that is no UTF-8 cannot be written in the list's text; it is left out.
        if (std::optional<std::u16string> line = Utf8ToU16(sum + "  " + file + "\n"))
            list += *line;
    }
    return list;
}
} // namespace

ZEVSTATUS ZEVR_DeviceChecksumList(std::u16string& list)
{
    list.clear();
    DEVICE_INFO device;
    const ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    list = ChecksumListOf(U16ToUtf8(device.rootPath));
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
