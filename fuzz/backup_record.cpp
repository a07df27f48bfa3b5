// A stored backup record of the fuzzer's bytes: read in whichever layout its
// size says, and what it holds written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "backup/backup_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BACKUP_RECORD record;
    if (!record.Parse(data, size))
        return 0;
    record.Name();
    record.Folder();
    record.Swid();
    const std::vector<uint8_t> bytes = record.Bytes();
    BACKUP_RECORD again;
    if (!again.Parse(bytes.data(), bytes.size()) || again.Bytes() != bytes)
        std::abort(); // a record the program wrote does not read back
    return 0;
}
