// A device descriptor of the fuzzer's bytes at the root of a folder device.
#include <cstdint>
#include <fstream>
#include <string>

#include "device_files.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir root("quorvex-fuzz-descriptor");
    std::ofstream(root.Path() / backend_detail::kDescriptorFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::string error;
    backend_detail::ReadDeviceDescriptor(root.Path().string(), error);
    return 0;
}
