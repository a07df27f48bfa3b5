// What the install side shares with the rest of the back end.
#pragma once

#include <cstdint>
#include <string>

#include "../device_files.h"
#include "catalogue.h"

namespace backend_detail
{

// The service's index, fetched once per base URL.
ZEVSTATUS FetchServiceIndex(SERVICE_INDEX& index);
// The catalogue for the device swid: from the update disc when one is in use,
// else from the service. discRoot is set to the disc's folder when read from it.
ZEVSTATUS FetchCatalogue(const std::string& swid, CATALOGUE& catalogue, std::string& discRoot);
// The update-disc folder while ZEVR_SetUseUpdateDisc is on and the configured
// folder holds a catalogue; empty otherwise.
std::string UpdateDiscFolder();

// The install manager's package state for a version key it handed out: kind,
// or 0 when the key is unknown.
int InstallPackageKind(uint32_t key, bool& expired);
bool IsInstallRunning();
void CancelRunningInstall();

// The object file text for a version: its keys, format = 1 and the files list.
std::string ObjectText(const CATALOGUE_VERSION& version);
// The "files" list of an object file on the device (empty when unreadable).
std::vector<std::string> ObjectFiles(const std::string& root, const std::string& id);

} // namespace backend_detail

namespace backend_detail
{
bool FindCatalogueVersion(const std::string& id, const std::string& version, CATALOGUE_VERSION& out,
                          std::string& discRoot);
std::optional<SYSTEM_UPDATE> CollectedSystemUpdate();
bool IsRemovableId(const std::string& id);
void SetUseUpdateDisc(bool use);
} // namespace backend_detail
