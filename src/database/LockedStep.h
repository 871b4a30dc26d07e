#pragma once

#include <string>

namespace conferez::db {

class Connection;

// A step kept apart from other writers: a transaction, or table locks, taken when the connection
// begins it (Connection::beginSerializable, beginSnapshot, lockTables) and given back whatever
// happens: its destructor rolls back (or unlocks) unless commit() was called. Moved, never copied.
class LockedStep {
  public:
    enum class Kind {
        Serializable,  // START TRANSACTION at SERIALIZABLE: every read of the step share-locks
        Snapshot,      // START TRANSACTION WITH CONSISTENT SNAPSHOT at REPEATABLE READ, no locks
        // The same, with the server watching the snapshot: a locking read of the step fails on a
        // row changed after the snapshot was taken (Connection::beginWatchedSnapshot).
        WatchedSnapshot,
        TableLocks,  // LOCK TABLES
    };

    LockedStep(LockedStep&& other) noexcept;
    LockedStep& operator=(LockedStep&&) = delete;
    LockedStep(const LockedStep&) = delete;
    LockedStep& operator=(const LockedStep&) = delete;
    ~LockedStep();

    Kind kind() const { return kind_; }

    // Makes the step final: COMMIT, or the table locks given back. Raises as a statement does;
    // the step counts as ended either way.
    void commit();
    // Gives back what is held without making anything final: ROLLBACK, or UNLOCK TABLES. Does
    // nothing once the step ended or when the connection is closed.
    void release();
    // A watched snapshot's statements from here on are not watched: what its locking reads met
    // is proved, and what it writes next (a table's triggers included) is written as in any
    // transaction, on the rows as they stand. Does nothing for another kind of step.
    void stopWatching();

  private:
    friend class Connection;
    LockedStep(Connection& connection, Kind kind, const std::string& lockStatement);
    // Ends the step with `statement` (COMMIT, ROLLBACK, UNLOCK TABLES), whatever it raises.
    void end(const char* statement);

    Connection* connection_;
    Kind kind_;
    bool open_ = false;
};

}  // namespace conferez::db
