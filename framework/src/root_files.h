// The root factory's objects: folder roots, zip roots and their files.
#pragma once

#include <string>

#include "baselib/lumcore/irootdir_factory.h"

namespace framework
{

class ROOTDIR_FACTORY final : public IROOTDIR_FACTORY
{
public:
    IROOTDIR* OpenDirectory(const WSTRING& folder, int read, int write, int reserved) override;
    IROOTDIR* OpenArchive(IROOT_FILE* file, const WSTRING& name) override;
    IROOT_FILE* OpenFile(IROOTDIR* root, const UTF8_PATH& name, int mode, int flags) override;
};

// A name inside a root: relative, "/" between parts, no "..", no empty name
// ("." names the root itself only where allowRoot is set). The parts joined
// with "/" (no "." parts) into out.
bool CleanInsideName(const std::string& name, bool allowRoot, std::string& out);

// The runtime folder: $QUORVEX_RUNTIME_DIR, else the build's data folder.
std::string RuntimeFolder();

} // namespace framework
