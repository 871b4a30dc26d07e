#include "passes/CorrectionLocks.h"

#include <initializer_list>
#include <string>

#include "database/Query.h"
#include "passes/Reductions.h"
#include "passes/Statements.h"

namespace conferez::correction {
namespace {

// The server's numbers for a user without the LOCK TABLES privilege.
constexpr unsigned kDatabaseAccessDenied = 1044;
constexpr unsigned kTableAccessDenied = 1142;

// What the engines of the four tables allow.
struct Engines {
    bool transactional = true;  // every one takes row locks
    bool innodb = true;         // every one is InnoDB's (XtraDB is its other name)
};

// Whether the server's `name` is one of `names`, in whatever letters.
bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (db::equalsIgnoreCase(name, n))
            return true;
    }
    return false;
}

Engines readEngines(db::Connection& connection) {
    db::Query engines(connection, "ZQueryMotores");
    engines.setSQL(sql::enginesQuery());
    engines.open();
    Engines found;
    std::size_t seen = 0;
    for (engines.first(); !engines.eof(); engines.next(), ++seen) {
        const std::string name = engines.asString(1);
        found.transactional &= isOneOf(name, {"InnoDB", "XtraDB", "TokuDB", "RocksDB"});
        found.innodb &= isOneOf(name, {"InnoDB", "XtraDB"});
    }
    // A table the server did not list (a view, a name in other letters): nothing says that it
    // takes row locks.
    if (seen != sql::kLockedTables)
        found = {false, false};
    return found;
}

// How many rows the reduction's figures are made of (sql::reductionRowsQuery), locked or not.
struct ReductionRows {
    std::string own, totalizers, earlier;
    bool operator==(const ReductionRows&) const = default;
};

// One day's locks, taken by the table in the header.
class DayLocks {
  public:
    DayLocks(DayRead& day, const CorrectionOptions& options, Locking& locking, RowsProof& proof)
        : day_(day), options_(options), locking_(locking), proof_(proof) {}

    std::optional<db::LockedStep> take() {
        const Engines engines = readEngines(day_.connection());
        if (!engines.transactional)
            return underTableLocks();
        return inTransaction(engines.innodb);
    }

  private:
    // Where the tables take row locks: the day's rows read, checked and decided in one consistent
    // snapshot without locks (or the plan a dry run made so), then locked, with proof that they
    // are still those rows and the reduction still the one verified.
    db::LockedStep inTransaction(bool innodb) {
        std::optional<db::LockedStep> watched = watchedSnapshot(innodb);
        ReductionRows reductionRows;
        if (watched) {
            day_.readPlanAndDigest();
            reductionRows = countReductionRows(false);
        } else if (!options_.month.plan) {
            db::LockedStep snapshot = day_.connection().beginSnapshot();
            day_.readPlanAndDigest();
            snapshot.commit();
        } else {
            day_.adoptPlan();
        }
        if (options_.test.beforeLocked)
            options_.test.beforeLocked();
        locking_ = Locking::Transaction;
        if (watched && provedByTheWatch(*watched, reductionRows))
            return std::move(*watched);
        return provedByTheDigest();
    }

    // A snapshot the server watches, for the day's read, where the table asks for one: InnoDB's
    // tables, no plan given (a plan comes from an earlier snapshot, which no watch of this run's
    // covers), and a server's plan that finds the day's rows without reading every row of a table
    // (a till's coupon of another day written meanwhile would fail such a read, which would then
    // have locked the day in vain). The plan is asked only of a server that watches (an old one
    // may not take an EXPLAIN as a prepared statement); the step is given back unused where it
    // reads all.
    std::optional<db::LockedStep> watchedSnapshot(bool innodb) {
        if (!innodb || options_.month.plan || options_.test.withoutTheWatch)
            return std::nullopt;
        std::optional<db::LockedStep> watched = day_.connection().beginWatchedSnapshot();
        if (watched && dayReadScansWholeTables())
            watched.reset();
        return watched;
    }

    // The day's rows and the reduction's locked in the snapshot they were read in, the server
    // watching it: a row changed since fails the locking read, and where none does, what it locked
    // is proved, counted as at the read. False where one did: it may be another day's (the
    // server's plan may read more than the day), and the step is given back for the digest to
    // tell.
    bool provedByTheWatch(db::LockedStep& watched, const ReductionRows& reductionRows) {
        try {
            proof_ = RowsProof::Watched;
            if (lockedDayCount() != day_.plan().digest.rows ||
                countReductionRows(true) != reductionRows)
                refuseChangedDay();
            // The stores, and whatever a shop's triggers write with them, are written as in any
            // transaction.
            watched.stopWatching();
            return true;
        } catch (const db::DatabaseError& e) {
            if (e.code() != db::kRowChangedSinceSnapshot)
                throw;
            watched.release();
            return false;
        }
    }

    // The day's rows summed up again by the server, locking them, which sends none, and the
    // reduction read again, share-locked: both as at the read.
    db::LockedStep provedByTheDigest() {
        db::LockedStep locked = day_.connection().beginSerializable();
        proof_ = RowsProof::Digest;
        if (day_.digest(true) != day_.plan().digest || !day_.reductionUnchanged(true))
            refuseChangedDay();
        return locked;
    }

    // Where a table takes no row locks: the day read, checked and decided with the tables locked
    // (a plan a dry run made is decided anew: no snapshot kept it apart from other writers). A
    // user who may not lock tables gets no step: each store still names the value it read.
    std::optional<db::LockedStep> underTableLocks() {
        std::optional<db::LockedStep> step;
        try {
            step.emplace(day_.connection().lockTables(sql::lockTablesStatement()));
            locking_ = Locking::TableLocks;
        } catch (const db::DatabaseError& e) {
            if (e.code() != kDatabaseAccessDenied && e.code() != kTableAccessDenied)
                throw;
            locking_ = Locking::GuardOnly;
        }
        proof_ = RowsProof::Reread;
        day_.readAndPlan();
        return step;
    }

    // Whether the server reads every row of a table (a full scan, of the table or of an index, a
    // hash join's included) to find the day's rows.
    bool dayReadScansWholeTables() {
        db::Query plan(day_.connection(), "ZQueryPlano");
        plan.setSQL(sql::dayReadPlanQuery());
        day_.setDayParameters(plan);
        plan.open();
        const int type = plan.fieldIndex("type");
        for (; !plan.eof(); plan.next()) {
            if (isOneOf(plan.asString(type), {"ALL", "index", "hash_ALL", "hash_index"}))
                return true;
        }
        return false;
    }

    // The day's rows counted with row locks (a watched snapshot's proof).
    std::string lockedDayCount() {
        db::Query count(day_.connection(), "ZQueryContagemTravada");
        count.setSQL(sql::dayCountQuery(sql::RowLocks::Update));
        day_.setDayParameters(count);
        count.open();
        return count.asString(0);
    }

    ReductionRows countReductionRows(bool locked) {
        const VerificationResult& seen = day_.verification();
        db::Query rows(day_.connection(), "ZQueryLinhasDaReducao");
        rows.setSQL(sql::reductionRowsQuery(locked ? sql::RowLocks::Update : sql::RowLocks::None));
        setReductionDay(rows, seen.serial, *seen.date);
        rows.open();
        ReductionRows counted;
        counted.own = rows.asString(0);
        rows.next();
        counted.totalizers = rows.asString(0);
        rows.next();
        counted.earlier = rows.asString(0);
        return counted;
    }

    DayRead& day_;
    const CorrectionOptions& options_;
    Locking& locking_;
    RowsProof& proof_;
};

}  // namespace

std::optional<db::LockedStep> lockDay(DayRead& day, const CorrectionOptions& options,
                                      Locking& locking, RowsProof& proof) {
    return DayLocks(day, options, locking, proof).take();
}

}  // namespace conferez::correction
