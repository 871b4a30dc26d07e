#include "database/Connection.h"

#include <mysql.h>

#include <algorithm>

#include "database/Query.h"

namespace conferez::db {

namespace {

struct MysqlDeleter {
    void operator()(MYSQL* m) const { mysql_close(m); }
};

}  // namespace

struct Connection::Handle {
    std::unique_ptr<MYSQL, MysqlDeleter> mysql;
};

Connection::Connection() = default;

Connection::~Connection() {
    close();
    for (Query* q : queries_) q->connectionDestroyed();
}

namespace {
// The client's text stands after the prefix; this stands in for it when the client gives none.
constexpr const char* kCannotConnect = "SQL Error: Cannot connect to SQL server";
}  // namespace

void Connection::open() {
    if (isOpen())
        return;
    auto handle = std::make_unique<Handle>();
    handle->mysql.reset(mysql_init(nullptr));
    if (!handle->mysql)
        throw DatabaseError(kCannotConnect);
    // No options: no connect time-out, character set, compression or encryption of our own.
    // CLIENT_FOUND_ROWS makes an update report the rows it matched, so that a store which
    // matched no row can be told from one that wrote an unchanged value.
    MYSQL* m = handle->mysql.get();
    if (!mysql_real_connect(m, hostName_.c_str(), user_.c_str(), password_.c_str(),
                            database_.c_str(), port_, socket_.empty() ? nullptr : socket_.c_str(),
                            CLIENT_FOUND_ROWS)) {
        const std::string text = mysql_error(m);
        throw DatabaseError(text.empty() ? std::string(kCannotConnect) : "SQL Error: " + text);
    }
    handle_ = std::move(handle);
}

void Connection::close() {
    if (!handle_)
        return;
    for (Query* q : std::vector<Query*>(queries_)) q->closeFromConnection();
    streaming_ = nullptr;
    handle_.reset();
}

bool Connection::isOpen() const {
    return handle_ != nullptr;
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

}  // namespace conferez::db
