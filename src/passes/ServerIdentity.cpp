#include "passes/ServerIdentity.h"

#include <string>

#include "database/Query.h"
#include "passes/Statements.h"

namespace conferez {

namespace {

std::string hostAndPort(const std::string& host, unsigned port) {
    const std::string shown = host.empty()                          ? std::string("localhost")
                              : host.find(':') != std::string::npos ? "[" + host + "]"
                                                                    : host;
    return shown + ":" + std::to_string(port);
}

}  // namespace

std::string serverText(const db::Connection& connection) {
    // An open connection is named by what the client library reached, whatever gave the socket
    // or the host (an option, MYSQL_UNIX_PORT, an option file): two servers of one machine that
    // name themselves alike are told apart only by it.
    if (connection.isOpen()) {
        if (!connection.openedSocket().empty())
            return "localhost:" + connection.openedSocket();
        return hostAndPort(connection.openedHost(), connection.openedPort());
    }
    const db::HostAndPort target = db::splitHostName(connection.hostName());
    const std::string& host = target.host;
    // The client library takes the socket for "localhost" (or no host) only, and never when
    // the host name gives a port.
    if (!target.port && !connection.socket().empty() && (host.empty() || host == "localhost"))
        return "localhost:" + connection.socket();
    // The port as the server was reached, an option file's included.
    const unsigned port = target.port               ? *target.port
                          : connection.openedPort() ? connection.openedPort()
                          : connection.port()       ? connection.port()
                                                    : db::kDefaultPort;
    return hostAndPort(host, port);
}

namespace {

// What a server variable holds, or empty where the server has no such variable.
std::string variableOrEmpty(db::Query& query, const char* variable) {
    try {
        query.setSQL(sql::serverVariableQuery(variable));
        query.open();
        return query.asString(0);
    } catch (const db::DatabaseError& e) {
        if (e.kind() == db::DatabaseError::Kind::AnswerLost)
            throw;
        return {};
    }
}

// A server's identity as journaled, in its parts.
struct ServerParts {
    std::string nameAndPort;  // "@@hostname:@@port"
    std::string uuid;         // MySQL's @@server_uuid: the server itself
    std::string uid;          // MariaDB's @@server_uid: its machine's address and its port
};

constexpr const char* kUidMark = "server_uid=";

ServerParts partsOf(const std::string& identity) {
    ServerParts parts;
    std::size_t at = identity.find(' ');
    parts.nameAndPort = identity.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t from = at + 1;
        at = identity.find(' ', from);
        const std::string word = identity.substr(from, at == std::string::npos ? at : at - from);
        if (word.rfind(kUidMark, 0) == 0)
            parts.uid = word.substr(std::char_traits<char>::length(kUidMark));
        else if (!word.empty())
            parts.uuid = word;
    }
    return parts;
}

}  // namespace

std::string serverIdentity(DatabaseObjects& db) {
    db::Query query(db.connection, "DiarioServidor");
    query.setSQL(sql::serverAddressQuery());
    query.open();
    std::string identity = query.asString(0) + ":" + query.asString(1);
    // MySQL 5.6 and later name each server by a number drawn when its data folder was made.
    const std::string uuid = variableOrEmpty(query, "server_uuid");
    if (!uuid.empty())
        return identity + " " + uuid;
    // MariaDB names none; its server_uid comes from its machine's network address and its port,
    // which tells two machines apart but not two servers of one machine.
    const std::string uid = variableOrEmpty(query, "server_uid");
    if (!uid.empty() && uid.find(' ') == std::string::npos)
        identity += " " + std::string(kUidMark) + uid;
    return identity;
}

bool sameServer(const journal::RunHeader& run, DatabaseObjects& db) {
    const db::Connection& c = db.connection;
    if (run.database != c.database())
        return false;
    // Runs journaled before the identity was kept know only the address used.
    if (run.serverIdentity.empty())
        return run.server == serverText(c);
    const ServerParts then = partsOf(run.serverIdentity);
    const ServerParts now = partsOf(serverIdentity(db));
    if (then.nameAndPort != now.nameAndPort)
        return false;
    // A server that names itself is that server, whichever way it is reached.
    if (!then.uuid.empty() || !now.uuid.empty())
        return then.uuid == now.uuid;
    if (!then.uid.empty() && !now.uid.empty() && then.uid != now.uid)
        return false;
    // Nothing the server says tells it from another installed from the same image (the same
    // name, port and database; two servers of one machine on two addresses): the address used
    // must be the journaled one as well. The same server reached by socket and by TCP is then
    // refused, which is the safe side.
    return run.server == serverText(c);
}

std::string journaledServerText(const journal::RunHeader& run) {
    std::string text = "no banco " + run.database + " do servidor " + run.server;
    const ServerParts parts = partsOf(run.serverIdentity);
    if (!parts.nameAndPort.empty())
        text += " (que se identifica como " + parts.nameAndPort + ")";
    return text;
}

}  // namespace conferez
