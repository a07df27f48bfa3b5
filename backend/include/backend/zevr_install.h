// The install side's free calls: removability, the device family's install
// behaviour, the update disc, link addresses, and the own additions for tools
// and tests.
#pragma once

#include <string>

#include "backend/iinstall_manager.h"
#include "baselib/buffers/string_tmpl.h"
#include "baselib/status/zevstatus.h"

// Whether the item of that removal key (the object's id) may be removed: the
// catalogue's "removable"; true for objects the service does not offer.
bool ZEVR_IsRemovableItem(const WSTRING& removalKey);
// The device family removes content without asking: section "install" key "quenlo" (default false).
bool ZEVR_IsQuenlo();
// Section "install" key "quenlo_behavior" (default 0); 1 recommends a backup
// once and offers a retry after a failed install.
int ZEVR_GetQuenloBehavior();
// Non-zero: installs read the update disc (section "service" key
// "update_disc": a folder holding "catalogue.json" and "packages/<id>/<version>/<path>")
// instead of downloading, while that folder holds a catalogue.
void ZEVR_SetUseUpdateDisc(int use);
// The address of a link key: section "urls", an http(s) address or a path on
// the service. ZEVSTATUS_CONTENT_ENOT_FOUND and an empty address otherwise.
ZEVSTATUS ZEVR_GetUrl(const std::u16string& key, std::u16string& url);

// Own additions for tools and tests: the status of the last collection (why a
// catalogue was refused), and a wait for the running install's last event (not
// from one of its own handlers).
ZEVSTATUS ZEVR_GetLastCatalogueStatus();
// Forgets the service address, so the next call reads the configuration again.
void ZEVR_ResetServiceUrl();
void ZEVR_WaitForInstallEnd();
