// The account requests of the demo service: the shop's login, logout and
// purchase pages, and the back end's session, rights, device and
// vehicle-data calls.
#pragma once

#include <optional>

#include "connection_writer.h"
#include "service_state.h"

class QHttpServerRequest;

// The answer to a request below "shop" and the refusal of every request
// below "account" (the account data is never served as a file); nullopt
// for every other request.
std::optional<Answer> AccountRoute(ServiceState& state, const QHttpServerRequest& request, bool close);
