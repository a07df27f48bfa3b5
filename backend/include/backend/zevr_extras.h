// The extras' back-end calls: contacts to the device and the track-log upload.
//
// Contacts come from vCard files (".vcf") in a folder the user picks: the
// contacts folder (ZEVR_SetContactsFolder; else section "contacts" key
// "folder"; else "Contacts" in the home folder) and each of its sub-folders
// that hold vCard files are the "folders" offered, by name, the contacts
// folder itself first as "Contacts". The download writes the folder's cards,
// as they stand, into "contacts/contacts.vcf" on the device, replacing the
// contacts there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/event_records.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

// The contacts folder from now on (empty: the configured one again).
void ZEVR_SetContactsFolder(const std::u16string& folder);

// Fills *out with the display names of the contact folders, in the order
// that defines their index, on a thread of its own, then calls
// done(success, out, 0) once and leaves *out alone from then on. The caller
// keeps done and *out.
ZEVSTATUS ZEVR_GetOutlookFolders(std::vector<std::u16string>* out, ZEV_COMPLETION_FUNCTOR* done);

// CONTACTS_RESULT_DATA as the contacts download fills it: words 0-1 the
// contacts in all (low word first), 2-3 those written, 4-5 the addition to the
// total (0), words 6-7 0 (no texts travel in the record), status the step's.
void SetContactsProgress(CONTACTS_RESULT_DATA& data, uint64_t total, uint64_t done);
uint64_t ContactsProgressTotal(const CONTACTS_RESULT_DATA& data);
uint64_t ContactsProgressDone(const CONTACTS_RESULT_DATA& data);

// Writes the contacts of the folder at index (of the last list) to the
// connected device, on a thread of its own: ZEV_EVENT_CONTACTS_SYNC_DONE
// (0x900035, a CONTACTS_RESULT_DATA*, the firer's) as the contacts are read
// and written; on a failure ZEV_EVENT_CONTACTS_SYNC_FAILED (0x900036, the
// status code) first; then done once: ZEVSTATUS_SYSTEM_INFO (code 1) when the
// contacts are on the device, else the failure. The caller keeps done.
ZEVSTATUS ZEVR_DownloadContacts(unsigned folderIndex, ZEV_COMPLETION_FUNCTOR* done);

// Stops a folder listing or a download; when it returns none of their
// callbacks or events runs any more (harmless when nothing runs). A download
// stopped before its write leaves the device's contacts as they were.
ZEVSTATUS ZEVR_CancelDownloadContacts();

// Packs the connected device's track logs (its "tracklogs" folder; section
// "upload" key "tracklog_folder") into a zip archive and posts it to the
// content service's upload box ("/upload/log"), on a thread of its own.
// Returns at once: success when the upload started, ZEVSTATUS_DEVICE_ENOT_CONNECTED
// without a device, ZEVSTATUS_CONTENT_EEMPTY when there are no logs.
ZEVSTATUS ZEVR_UploadLogs();
// Own addition for tests: waits for a running upload and gives its status.
ZEVSTATUS ZEVR_WaitForLogUpload();
