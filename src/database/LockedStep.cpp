#include "database/LockedStep.h"

#include "database/Connection.h"

namespace conferez::db {

LockedStep::LockedStep(Connection& connection, Kind kind, const std::string& lockStatement)
    : connection_(&connection), kind_(kind) {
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

void LockedStep::commit() {
    if (!open_)
        return;
    open_ = false;
    connection_->execute(kind_ == Kind::TableLocks ? "UNLOCK TABLES" : "COMMIT");
}

void LockedStep::release() {
    if (!open_ || !connection_->isOpen())
        return;
    open_ = false;
    connection_->execute(kind_ == Kind::TableLocks ? "UNLOCK TABLES" : "ROLLBACK");
}

LockedStep Connection::beginSerializable() {
    return LockedStep(*this, LockedStep::Kind::Serializable, {});
}

LockedStep Connection::beginSnapshot() {
    return LockedStep(*this, LockedStep::Kind::Snapshot, {});
}

LockedStep Connection::lockTables(const std::string& statement) {
    return LockedStep(*this, LockedStep::Kind::TableLocks, statement);
}

}  // namespace conferez::db
