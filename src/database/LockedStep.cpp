#include "database/LockedStep.h"

#include "database/Connection.h"

namespace conferez::db {

LockedStep::LockedStep(Connection& connection, Kind kind, const std::string& lockStatement)
    : connection_(&connection), kind_(kind) {
    // A step that waits for another program's locks gives up after a short, known time; a
    // snapshot that only reads waits for none.
    if (kind_ != Kind::Snapshot)
        connection_->limitLockWaits();
    switch (kind_) {
        case Kind::Serializable:
            // Whatever the server's or the session's default: under READ COMMITTED a locking
            // read takes no gap locks, and a row inserted into what the step read while it holds
            // its locks would go through. SERIALIZABLE also share-locks what every plain read of
            // the step reads, the sums in subqueries included. It holds for the next transaction
            // only.
            connection_->execute("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
            connection_->execute("START TRANSACTION");
            break;
        case Kind::Snapshot:
        case Kind::WatchedSnapshot:
            // A consistent snapshot exists only at REPEATABLE READ; READ COMMITTED would take a
            // new one for each statement.
            connection_->execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
            connection_->execute("START TRANSACTION WITH CONSISTENT SNAPSHOT");
            break;
        case Kind::TableLocks:
            connection_->execute(lockStatement);
            break;
    }
    open_ = true;
}

LockedStep::LockedStep(LockedStep&& other) noexcept
    : connection_(other.connection_), kind_(other.kind_), open_(other.open_) {
    other.open_ = false;
}

LockedStep::~LockedStep() {
    try {
        release();
    } catch (...) {
        // The line may be gone: the server then rolls back and unlocks by itself.
    }
}

namespace {

// The server's number for a system variable it does not have.
constexpr unsigned kUnknownSystemVariable = 1193;

// The session's watch of its snapshots back to the server's default, once a watched step ended.
// A session left watching is no harm to the program's other work (it reads without locks, or
// locks at SERIALIZABLE, where the watch does not apply): a failure is let pass.
void restoreServersWatch(Connection& connection) noexcept {
    try {
        if (connection.isOpen())
            connection.execute("SET SESSION innodb_snapshot_isolation = DEFAULT");
    } catch (...) {
    }
}

}  // namespace

void LockedStep::commit() {
    if (!open_)
        return;
    end(kind_ == Kind::TableLocks ? "UNLOCK TABLES" : "COMMIT");
}

void LockedStep::release() {
    if (!open_ || !connection_->isOpen())
        return;
    end(kind_ == Kind::TableLocks ? "UNLOCK TABLES" : "ROLLBACK");
}

void LockedStep::stopWatching() {
    if (open_ && kind_ == Kind::WatchedSnapshot)
        connection_->execute("SET SESSION innodb_snapshot_isolation = OFF");
}

void LockedStep::end(const char* statement) {
    open_ = false;
    try {
        connection_->execute(statement);
    } catch (...) {
        if (kind_ == Kind::WatchedSnapshot)
            restoreServersWatch(*connection_);
        throw;
    }
    if (kind_ == Kind::WatchedSnapshot)
        restoreServersWatch(*connection_);
}

LockedStep Connection::beginSerializable() {
    return LockedStep(*this, LockedStep::Kind::Serializable, {});
}

LockedStep Connection::beginSnapshot() {
    return LockedStep(*this, LockedStep::Kind::Snapshot, {});
}

std::optional<LockedStep> Connection::beginWatchedSnapshot() {
    // MariaDB's InnoDB can watch a REPEATABLE READ snapshot since its releases of 2024 (10.6 and
    // later series; on by default from 11.6); MySQL and older servers have no such variable.
    try {
        execute("SET SESSION innodb_snapshot_isolation = ON");
    } catch (const DatabaseError& e) {
        if (e.code() == kUnknownSystemVariable)
            return std::nullopt;
        throw;
    }
    try {
        return LockedStep(*this, LockedStep::Kind::WatchedSnapshot, {});
    } catch (...) {
        restoreServersWatch(*this);
        throw;
    }
}

LockedStep Connection::lockTables(const std::string& statement) {
    return LockedStep(*this, LockedStep::Kind::TableLocks, statement);
}

}  // namespace conferez::db
