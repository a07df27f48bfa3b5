// The back end's part in the localisation: the content description inside a
// language pack, its own translation and the texts of statuses.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "baselib/status/zevstatus.h"

// What the back end knows of a language pack: its version and content id, 0
// when the pack carries no readable description.
struct ZEV_CONTENT_DESCRIPTION
{
    uint32_t version = 0;
    uint32_t contentId = 0;
};

// A pack's version limit for the update request: newer versions than limit.
struct CID_INFO
{
    uint64_t versionLimit = 0;
    uint32_t contentId = 0;
};

// Reads "content.zev" of the zip archive (UTF-8 lines "version = N" and
// "content_id = N", decimal) through the framework's root factory. description
// is always set to a new record that the caller deletes; it holds zeros when
// the archive or its description cannot be read (the status then says why).
ZEVSTATUS ZEVR_ParseContentZevFromZip(const std::u16string& zipPath, ZEV_CONTENT_DESCRIPTION*& description);

// The back end's own translation of key: the framework's localisation service's
// text, else the key itself (ZEVSTATUS_CONTENT_ENOT_FOUND).
ZEVSTATUS ZEVI_TranslateString(const std::u16string& key, std::u16string& out);

// The text of a status: its message, else its name, else its code as
// "0x%08X".
std::u16string ZEVR_ZEVSTATUS_GetStatusString(ZEVSTATUS status);

// Downloads the service's language packs that are newer than the limits of
// packs (by content id) into folder (a relative path below the working folder),
// each through "<file>.filepart" checked against its SHA-256, then renamed.
// updated says whether any pack was written; a failed pack fails the call and
// is not left behind.
ZEVSTATUS ZEVR_DownloadUpdatedPelloraInstaces(const std::map<uint32_t, CID_INFO>& packs,
                                              const std::u16string& folder, bool& updated);
