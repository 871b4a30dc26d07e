#pragma once

#include <string>

#include "database/Connection.h"
#include "journal/Journal.h"
#include "passes/PassState.h"

// Which server a journaled run was made on, and whether the open connection's is that one.
namespace conferez {

// The server a connection reaches, as the journal names it: "host:port", or "localhost:" and the
// socket. An open connection by the address the client library used, whatever gave it; a closed
// one by its settings.
std::string serverText(const db::Connection& connection);

// The server as it names itself: "@@hostname:@@port", then MySQL's @@server_uuid where it has
// one, else "server_uid=" and MariaDB's @@server_uid where it has one.
std::string serverIdentity(DatabaseObjects& db);

// Whether a run was journaled against the open connection's server and database. A server with
// @@server_uuid is known by it, whichever way it is reached. Where nothing the server says proves
// it is the one journaled (MariaDB, MySQL before 5.6, runs journaled before the identity was
// kept), the address used (host and port, or the socket) must be the journaled one as well.
bool sameServer(const journal::RunHeader& run, DatabaseObjects& db);

// Where a run was journaled, as the operator reads it: "no banco loja do servidor
// 10.0.0.5:3306 (que se identifica como SERVIDOR:3306)".
std::string journaledServerText(const journal::RunHeader& run);

}  // namespace conferez
