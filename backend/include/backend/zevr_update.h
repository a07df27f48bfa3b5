// The back end's program-update, report and partner-download side: the
// framework components that talk to the service, and the device write of the
// partner download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/status/zevstatus.h"

class IREPOSITORY;

// Registers the factories of ISELF_UPDATE, IERROR_REPORT, ICARVIO_DL and
// IDOWNLOAD_MANAGER with the repository (null: the process's, made when
// missing). ZEVR_Initialize calls it; later calls add nothing.
void ZEVR_RegisterUpdateComponents(IREPOSITORY* repository = nullptr);

// Writes size bytes to deviceFile, a '/'-separated plain relative path below
// the connected device's root ("userdata/poi/carviome.kml"), replacing the
// file through a part and a rename. ZEVSTATUS_DEVICE_ENOT_CONNECTED without a
// device; ZEVSTATUS_SYSTEM_EMISUSAGE for a path that is not plain or leaves
// the root. Synchronous.
ZEVSTATUS ZEVR_SaveObject(const void* data, uint32_t size, const WSTRING& deviceFile);

// Where the session logs are, for the error reports (the shell's logger
// folder); empty: the working folder's "logs".
void ZEVR_SetErrorReportLogDirectory(const std::string& folder);

// The running program's version (the build's), which the program-update check
// compares with the service's offer as major * 10000 + minor * 100 + patch.
// Until it is told, the program counts as version 0.
void ZEVR_SetProgramVersion(uint32_t major, uint32_t minor, uint32_t patch);

// Own addition for tests: replaces the start of a checked program-update
// installer (given its path); an empty function restores the real start.
void ZEVR_SetSelfUpdateLauncher(std::function<ZEVSTATUS(const std::string& installer)> launcher);
