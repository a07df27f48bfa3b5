// The program-update, upload and partner requests of the demo service.
#pragma once

#include <QStringList>

#include <optional>

#include "connection_writer.h"
#include "service_state.h"

class QHttpServerRequest;

// The answer to an upload, an upload-box page or a partner download, and the
// refusal of every other request below "upload", "uploads" and "partner" (those
// folders are never served as files); nullopt for every other request.
std::optional<Answer> UpdateRoute(ServiceState& state, const QHttpServerRequest& request, bool close);

// Whether a GET of these path segments is the program update's installer,
// which the package-file test hooks change like a package file.
bool IsUpdateDownload(const QStringList& segments);
