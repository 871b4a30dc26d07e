#include "database/Connection.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "database/OptionFiles.h"
#include "database/Query.h"
#include "platform/System.h"

namespace conferez::db {

namespace {

struct MysqlDeleter {
    void operator()(MYSQL* m) const { mysql_close(m); }
};

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif

// A descriptor of the connection's socket that is the connection's own, not the client
// library's: the library may close its descriptor on a failed read (and the system give the
// number to another file) while another thread cuts the connection off.
Socket duplicateSocket(MYSQL* m) {
    const my_socket socket = mysql_get_socket(m);
#ifdef _WIN32
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(socket, GetCurrentProcessId(), &info) != 0)
        return kNoSocket;
    return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                      WSA_FLAG_OVERLAPPED);
#else
    if (static_cast<int>(socket) < 0)
        return kNoSocket;
    return ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
#endif
}

void closeSocket(Socket socket) {
    if (socket == kNoSocket)
        return;
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

#ifndef _WIN32
// Windows wakes no wait on a socket shut down: only the server's stop of the statement does.
void shutDown(Socket socket) {
    if (socket != kNoSocket)
        ::shutdown(socket, SHUT_RDWR);
}
#endif

// How another connection reaches the same server as the same user, and the session's id there:
// what asks the server to stop the session's statement.
struct SessionReach {
    std::string host, user, password, socket, optionFile, optionGroup;
    unsigned port = 0, connectTimeout = 0;
    unsigned long session = 0;
};

}  // namespace

// The client handle, and the descriptor by which another thread cuts it off (shutting a socket
// down acts on the socket, whichever of its descriptors is named). The owner's thread alone
// uses the client handle; interrupt() touches only the descriptor, which lives as long as the
// handle and is closed after it.
struct Connection::Handle {
    std::unique_ptr<MYSQL, MysqlDeleter> mysql;
    Socket cutOff = kNoSocket;
    bool lockWaitsLimited = false;  // limitLockWaits() asked it of this session
    SessionReach reach;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        mysql.reset();
        closeSocket(cutOff);
    }
};

Connection::Connection() {
    if (const char* file = std::getenv("CONFEREZ_OPTION_FILE"))
        optionFile_ = file;
}

Connection::~Connection() {
    close();
    for (Query* q : queries_) q->connectionDestroyed();
}

namespace {
// The client's text stands after the prefix; this stands in for it when the client gives none.
constexpr const char* kCannotConnect = "SQL Error: Cannot connect to SQL server";

// The authentication plugins that a server may ask for: those built into the client library
// (Windows) or installed with it (Linux). Any other name is refused.
constexpr const char* kAuthenticationPlugins =
    "mysql_native_password,caching_sha2_password,client_ed25519,sha256_password,dialog,"
    "mysql_clear_password";

// Where the client library looks for a plugin file. On Windows none is loaded from a file: the
// library's own are built in, and a bar is in no file name, so no folder can hold one. Linux keeps
// the system's plugin folder, which only root may change.
#ifdef _WIN32
constexpr const char* kPluginFolder = "|";
#else
constexpr const char* kPluginFolder = nullptr;
#endif

// The default option files that may be read, gathered in one private file that includes them,
// when the library must not search by itself; empty when it may.
std::string chosenDefaultOptionFiles() {
    OptionFileChoice choice = chooseDefaultOptionFiles();
    for (const auto& warning : choice.warnings) platform::warnOnce(warning);
    if (choice.libraryMaySearch)
        return {};
    std::string includes;
    for (const auto& file : choice.read) includes += "!include " + platform::pathText(file) + "\n";
    const std::filesystem::path folder = platform::userCacheFolder();
    const std::filesystem::path file = folder / "option-files.cnf";
    try {
        platform::createPrivateFolder(folder);
        platform::replacePrivateFile(file, includes);
    } catch (const std::system_error& e) {
        throw DatabaseError("SQL Error: Não foi possível escrever a lista de arquivos de opções '" +
                            platform::pathText(file) + "' (" + e.code().message() + ")");
    }
    return platform::pathText(file);
}
}  // namespace

HostAndPort splitHostName(const std::string& text) {
    const auto portOf = [&text](const std::string& digits) -> unsigned {
        const bool number = !digits.empty() && digits.size() <= 5 &&
                            digits.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long port = number ? std::stoul(digits) : 0;
        if (port < 1 || port > 65535)
            throw DatabaseError(
                "SQL Error: Host Name '" + text + "': a porta depois de ':' deve " +
                "ser um número de 1 a 65535 (servidor:porta, ou [endereço IPv6]:porta)");
        return static_cast<unsigned>(port);
    };
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            throw DatabaseError("SQL Error: Host Name '" + text +
                                "': falta o ']' que fecha o endereço IPv6 ([endereço]:porta)");
        const std::string host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (rest.empty())
            return {host, std::nullopt};
        if (rest.front() != ':')
            throw DatabaseError("SQL Error: Host Name '" + text +
                                "': depois de ']' só pode vir ':' e a porta ([endereço]:porta)");
        return {host, portOf(rest.substr(1))};
    }
    const std::size_t colon = text.find(':');
    // Two colons or more: an IPv6 address, which takes its port only in brackets.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return {text, std::nullopt};
    return {text.substr(0, colon), portOf(text.substr(colon + 1))};
}

namespace {

// The option file the client reads: the one named, or the default ones that may be read.
std::string optionFileToRead(const std::string& named) {
    // A named file that cannot be read would leave TLS or a time-out silently unset.
    if (!named.empty() && !std::ifstream(named))
        throw DatabaseError("SQL Error: Não foi possível ler o arquivo de opções '" + named + "'");
    // One that others may change would let them choose what every connection runs.
    if (named.empty())
        return chosenDefaultOptionFiles();
    if (auto why = whyNotToRead(platform::pathFromText(named)))
        throw DatabaseError("SQL Error: O arquivo de opções '" + named + "' não foi lido: " + *why +
                            ". Só o seu usuário e os administradores devem poder alterá-lo.");
    return named;
}

// What the client is told before it connects.
void setClientOptions(MYSQL* m, const unsigned& connectTimeout, const unsigned& readTimeout,
                      const unsigned& writeTimeout, const std::string& optionFile,
                      const std::string& group) {
    // The time-outs are set first: the option files, read when connecting, may change them. No
    // character set, compression or statement of our own: those are the files' to ask for.
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    if (!optionFile.empty())
        mysql_optionsv(m, MYSQL_READ_DEFAULT_FILE, optionFile.c_str());
    mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, kAuthenticationPlugins);
    if (kPluginFolder != nullptr)
        mysql_optionsv(m, MYSQL_PLUGIN_DIR, kPluginFolder);
    // The group names [conferez], or a store's own; the client reads [client] (and its own
    // groups) with it.
    mysql_optionsv(m, MYSQL_READ_DEFAULT_GROUP, group.c_str());
}

// The socket to connect through; none (and TCP) for a port typed after the host name.
std::string socketToUse(MYSQL* m, const std::string& set, const HostAndPort& target) {
    // The socket of "localhost" named in MYSQL_UNIX_PORT is the operator's explicit choice too:
    // it wins over a socket that a system-wide option file names for every client.
    std::string socket = set;
    if (const char* fromEnvironment = std::getenv("MYSQL_UNIX_PORT");
        socket.empty() && fromEnvironment)
        socket = fromEnvironment;
    // A port typed after the host name means that server's TCP port: "localhost:3307" must not
    // reach the local socket's server, which the client library takes for "localhost".
    if (target.port) {
        unsigned tcp = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
        socket.clear();
    }
    return socket;
}

// What the client connects with; a null setting is the option files' (or the client's default).
struct ConnectTo {
    const char* host;
    const char* user;
    const char* password;
    const char* database;
    unsigned port;
    const char* socket;
};

// Connects, or raises the client's text with how long it waited.
void connectOrRaise(MYSQL* m, const ConnectTo& to, unsigned connectTimeout) {
    // CLIENT_FOUND_ROWS makes an update report the rows it matched, so that a store which
    // matched no row can be told from one that wrote an unchanged value.
    const auto start = std::chrono::steady_clock::now();
    if (mysql_real_connect(m, to.host, to.user, to.password, to.database, to.port, to.socket,
                           CLIENT_FOUND_ROWS))
        return;
    const std::string text = mysql_error(m);
    if (text.empty())
        throw DatabaseError(kCannotConnect);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The client's timers may strike a little early: 95 % of the limit is the limit.
    const bool waitedTheLimit = waited.count() >= 950L * connectTimeout;
    throw DatabaseError(
        clientErrorText(mysql_errno(m), text, waited.count() / 1000, 0, waitedTheLimit));
}

// One connection is one session, every statement committed as it is made.
void keepOneSession(MYSQL* m) {
    // A `reconnect` that an option file asks for would carry the next statement into a new
    // session silently, without the transaction, the table locks or the settings of this one (a
    // correction's stores outside its locked step).
    my_bool noReconnect = 0;
    mysql_optionsv(m, MYSQL_OPT_RECONNECT, &noReconnect);
    // A server whose default is autocommit=0 would leave every store in a transaction that the
    // next reconnect rolls back, after the server had said it matched.
    if (mysql_autocommit(m, 1)) {
        const std::string text = mysql_error(m);
        throw DatabaseError(clientErrorText(mysql_errno(m), text.empty() ? "autocommit" : text));
    }
}

}  // namespace

void Connection::open() {
    if (isOpen())
        return;
    // A store's group holds its whole connection: nothing here may win over it.
    const bool fromGroup = !optionGroup_.empty();
    // Read before anything else, so that a port mistyped stops here and reaches no server.
    const HostAndPort target = fromGroup ? HostAndPort{} : splitHostName(hostName_);
    const std::string optionFile = optionFileToRead(optionFile_);
    auto handle = std::make_unique<Handle>();
    handle->mysql.reset(mysql_init(nullptr));
    if (!handle->mysql)
        throw DatabaseError(kCannotConnect);
    MYSQL* m = handle->mysql.get();
    setClientOptions(m, connectTimeout_, readTimeout_, writeTimeout_, optionFile,
                     optionGroup_.empty() ? "conferez" : optionGroup_);
    const std::string socket = socketToUse(m, socket_, target);
    // The settings passed here win over the files' host, user, password, database, port and
    // socket.
    const auto setting = [fromGroup](const std::string& value) {
        return fromGroup ? nullptr : value.c_str();
    };
    connectOrRaise(m,
                   {setting(target.host), setting(user_), setting(password_), setting(database_),
                    fromGroup ? 0 : target.port.value_or(port_),
                    socket.empty() || fromGroup ? nullptr : socket.c_str()},
                   connectTimeout_);
    keepOneSession(m);
    openedPort_ = m->port;
    // The client keeps the socket it went through (none over TCP), whichever setting named it.
    openedSocket_ = m->unix_socket ? m->unix_socket : "";
    openedHost_ = m->host ? m->host : "";
    handle->cutOff = duplicateSocket(m);
    handle->reach = {fromGroup ? std::string() : target.host,
                     user_,
                     password_,
                     fromGroup ? std::string() : socket,
                     optionFile_,
                     optionGroup_,
                     m->port,
                     connectTimeout_,
                     mysql_thread_id(m)};
    const std::lock_guard lock(*handleLock_);
    if (interrupted_)
        throw DatabaseError("SQL Error: Interrompido");
    handle_ = std::move(handle);
}

namespace {

// Asks the server, from a connection of its own, to stop a session's statement; whatever fails
// leaves the statement to the socket's shutdown and the time-outs. On a thread of its own, which
// the caller does not wait for: a server that does not answer must not hold the caller.
void stopOnServer(SessionReach reach) {
    std::thread([reach = std::move(reach)] {
        const ClientThread client;
        try {
            Connection stopper;
            stopper.setOptionFile(reach.optionFile);
            stopper.setOptionGroup(reach.optionGroup);
            stopper.setHostName(reach.host);
            stopper.setPort(reach.port);
            stopper.setSocket(reach.socket);
            stopper.setUser(reach.user);
            stopper.setPassword(reach.password);
            stopper.setDatabase({});
            stopper.setConnectTimeout(reach.connectTimeout);
            stopper.setReadTimeout(reach.connectTimeout);
            stopper.setWriteTimeout(reach.connectTimeout);
            stopper.open();
            stopper.execute("KILL QUERY " + std::to_string(reach.session));
        } catch (...) {
            // The session may be gone already, or the server out of reach.
        }
    }).detach();
}

}  // namespace

bool Connection::interrupt() {
    // Never the client handle: its thread may be freeing what the handle points to.
    const std::lock_guard lock(*handleLock_);
    interrupted_ = true;
    if (!handle_)
        return false;
#ifndef _WIN32
    // Windows wakes no wait on a socket shut down here, and the server's answer to the stop
    // would no longer reach it.
    shutDown(handle_->cutOff);
#endif
    stopOnServer(handle_->reach);
    return true;
}

void Connection::resume() {
    close();
    const std::lock_guard lock(*handleLock_);
    interrupted_ = false;
}

void Connection::limitLockWaits() {
    (void)handle();  // raises when closed
    if (handle_->lockWaitsLimited || lockWaitTimeout_ == 0)
        return;
    // Row locks are InnoDB's wait; table locks (LOCK TABLES, a table without transactions) and
    // the tables' definitions are the server's own.
    const std::string seconds = std::to_string(lockWaitTimeout_);
    for (const char* variable : {"innodb_lock_wait_timeout", "lock_wait_timeout"}) {
        try {
            execute(std::string("SET SESSION ") + variable + " = " + seconds);
        } catch (const DatabaseError& e) {
            if (e.kind() == DatabaseError::Kind::AnswerLost)
                throw;
        }
    }
    handle_->lockWaitsLimited = true;
}

void initClientLibrary() {
    static const bool initialised = [] { return mysql_library_init(0, nullptr, nullptr) == 0; }();
    if (!initialised)
        throw DatabaseError(kCannotConnect);
}

ClientThread::ClientThread() {
    mysql_thread_init();
}

ClientThread::~ClientThread() {
    mysql_thread_end();
}

void Connection::execute(const std::string& sql) {
    MYSQL* m = handle();
    finishStreaming();
    if (mysql_real_query(m, sql.data(), sql.size())) {
        const int systemErrno = errno;
        const unsigned number = mysql_errno(m);
        throw DatabaseError(clientErrorText(number, mysql_error(m), -1, systemErrno),
                            clientErrorKind(number), number);
    }
    // None of these statements returns rows; a result, if any, is read and dropped.
    if (MYSQL_RES* result = mysql_store_result(m))
        mysql_free_result(result);
}

void Connection::close() {
    if (!handle_)
        return;
    for (Query* q : std::vector<Query*>(queries_)) q->closeFromConnection();
    streaming_ = nullptr;
    std::unique_ptr<Handle> closing;
    {
        const std::lock_guard lock(*handleLock_);
        closing = std::move(handle_);
    }
}

bool Connection::isOpen() const {
    return handle_ != nullptr;
}

bool Connection::answers() {
    if (!handle_)
        return false;
    finishStreaming();
    return mysql_ping(handle()) == 0;
}

MYSQL* Connection::handle() {
    if (!handle_)
        throw DatabaseError("SQL Error: The connection is not open");
    return handle_->mysql.get();
}

void Connection::attach(Query* q) {
    queries_.push_back(q);
}

void Connection::detach(Query* q) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
    if (streaming_ == q)
        streaming_ = nullptr;
}

void Connection::finishStreaming() {
    if (Query* q = streaming_) {
        streaming_ = nullptr;
        q->finishStreaming();
    }
}

namespace {

// The client tells a time-out from other network faults only by the system error: in its text
// when connecting (ETIMEDOUT, or Winsock's WSAETIMEDOUT on Windows), in errno when a statement's
// wait for the server ran out.
bool isTimeOut(unsigned clientErrno, const std::string& text, int systemErrno,
               bool waitedTheLimit) {
    switch (clientErrno) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
            break;
        default:
            return false;
    }
    if (systemErrno == ETIMEDOUT || waitedTheLimit)
        return true;
    for (int code : {ETIMEDOUT, 10060}) {
        const std::string number = std::to_string(code);
        if (text.find("system error: " + number) != std::string::npos ||
            text.find("(" + number + ")") != std::string::npos ||
            text.find("errno: " + number) != std::string::npos)
            return true;
    }
    return false;
}

// What a fault means and what to check, after the client's text: the operator meets these at
// "Filtrar" and on the command line, and most are a setting to fix rather than a fault of ours.
// Decided from the client's and the server's error numbers, whatever the language of the text.
const char* meaningOf(unsigned clientErrno) {
    switch (clientErrno) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
            return "O servidor não respondeu neste endereço: confira o nome do servidor, a porta "
                   "e se o MySQL está no ar e aceita conexões desta máquina.";
        case CR_UNKNOWN_HOST:
            return "O nome do servidor não foi encontrado: confira como ele foi digitado e se "
                   "esta máquina está na rede da loja.";
        case ER_ACCESS_DENIED_ERROR:
        case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
            return "O servidor recusou o usuário ou a senha: confira os dois e se o usuário pode "
                   "entrar a partir desta máquina.";
        case ER_DBACCESS_DENIED_ERROR:
            return "O usuário não tem acesso a este banco de dados: confira o nome do banco e as "
                   "permissões do usuário no servidor.";
        case ER_HOST_NOT_PRIVILEGED:
            return "O servidor não aceita conexões desta máquina: peça ao responsável pelo "
                   "servidor que libere o acesso para ela.";
        case ER_BAD_DB_ERROR:
            return "Não há banco de dados com este nome no servidor: confira o nome do banco de "
                   "dados.";
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
            return "A conexão com o servidor caiu no meio da operação: confira a rede e se o "
                   "servidor continua no ar, e tente de novo.";
        case CR_SSL_CONNECTION_ERROR:
            return "A conexão segura (TLS) foi recusada: confira se o certificado do servidor é "
                   "de uma autoridade confiável (ssl-ca no arquivo de opções) e se ele traz o "
                   "nome pelo qual o servidor foi chamado.";
        case ER_NO_SUCH_TABLE:
            return "Falta uma tabela no banco de dados: confira se o banco escolhido é o do "
                   "movimento da loja.";
        case ER_LOCK_WAIT_TIMEOUT:
            return "Outro programa está usando estas linhas do banco (uma venda sendo gravada, "
                   "outra correção) e não as liberou a tempo: o comando desistiu de esperar e não "
                   "gravou nada. Tente de novo quando ele terminar.";
        case ER_BAD_FIELD_ERROR:
            return "Falta uma coluna numa tabela do banco de dados: confira se o banco escolhido "
                   "é o do movimento da loja e se a sua estrutura está atualizada.";
        default:
            return nullptr;
    }
}

}  // namespace

DatabaseError::Kind clientErrorKind(unsigned clientErrno) {
    switch (clientErrno) {
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
            return DatabaseError::Kind::AnswerLost;
        default:
            return DatabaseError::Kind::Refused;
    }
}

std::string clientErrorText(unsigned clientErrno, const std::string& text, long waitedSeconds,
                            int systemErrno, bool waitedTheLimit) {
    std::string out = "SQL Error: " + text;
    if (isTimeOut(clientErrno, text, systemErrno, waitedTheLimit)) {
        out += "\nTempo esgotado: o servidor não respondeu";
        if (waitedSeconds >= 0)
            out += " em " + std::to_string(waitedSeconds) + " s";
        return out +
               "; confira se o servidor está no ar e acessível por esta rede, ou dê a ele mais "
               "tempo (connect-timeout e read-timeout no arquivo de opções).";
    }
    if (const char* meaning = meaningOf(clientErrno))
        out += std::string("\n") + meaning;
    return out;
}

}  // namespace conferez::db
