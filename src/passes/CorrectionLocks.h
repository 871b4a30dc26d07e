#pragma once

#include <optional>

#include "database/LockedStep.h"
#include "passes/CorrectionDayRead.h"
#include "passes/CorrectionPass.h"

// How a correction keeps other writers out of its step of check and stores, and how it proves,
// holding its locks, that the day's rows and reduction are still those its stores were decided
// from. Chosen by the engines of the four tables (information_schema; a table the server does not
// list, a view, tells no engine), whether a dry run's plan is given, the server's plan for the
// day's rows (EXPLAIN: whether it reads every row of a table or index to find them), whether the
// server watches a snapshot and what the watch finds, and whether the user may lock tables:
//
// clang-format off
// |   | engines of the four tables  | plan  | the day's rows found by  | the watch            | LOCK TABLES | locking     | proof   |
// |---|-----------------------------|-------|--------------------------|----------------------|-------------|-------------|---------|
// | 1 | InnoDB (XtraDB), every one  | none  | index, the day's alone   | finds no row changed |             | transaction | watched |
// | 2 | InnoDB, every one           | none  | index, the day's alone   | finds a row changed  |             | transaction | digest  |
// | 3 | InnoDB, every one           | none  | index, the day's alone   | not offered          |             | transaction | digest  |
// | 4 | InnoDB, every one           | none  | reading a whole table    | not asked for        |             | transaction | digest  |
// | 5 | row locks, every one        | given |                          | not asked for        |             | transaction | digest  |
// | 6 | row locks, one not InnoDB's | none  |                          | not asked for        |             | transaction | digest  |
// | 7 | one without row locks       |       |                          |                      | allowed     | table-locks | reread  |
// | 8 | one without row locks       |       |                          |                      | refused     | guard-only  | reread  |
// clang-format on
//
// watched: the day's rows and the reduction's locked in the snapshot they were read in and
// counted, the server failing the locking read on any row changed since; digest: the rows summed
// up again by the server under SERIALIZABLE's locks (sql::dayDigestQuery) and the reduction read
// again share-locked, both as at the read; reread: the day read, checked and decided with the
// tables locked, or, where the user may not lock them, as they stand (each store still names the
// value it read). A transaction reads and decides the day first, in a snapshot without locks (the
// watched one where asked for), or takes the plan given. Row 2 is proved by the digest: the row
// the watch found changed may be another day's (the server's plan may read more than the day).
// Row 4 asks for no watch: a till's coupon of another day, written meanwhile, would fail the
// locking read of a whole table, which would then have locked the day in vain. Row 5's plan comes
// from an earlier snapshot, which no watch of this run's covers. Rows 7 and 8 decide a plan given
// anew, and it must be the plan's.
//
// Each row, and the tests that hit it (InterferenceTest's InterferenceCase unless named):
// 1: NothingChangedTheLocksAloneProveTheRows,
//    ShopTriggerWritesATableAnotherSessionChangedBeforeTheLocks; the count finding the day
//    changed: ItemMovedToAnotherDayBeforeTheLocks, TotalizerMovedToAnotherReductionBeforeTheLocks,
//    OnlyTotalizerOfTheReductionDeletedBeforeTheLocks.
// 2: RowChangedAndBackBeforeTheLocksIsSummedUpAndWritten; the digest finding the day changed:
//    PreviousReductionsCounterChangedBeforeTheLocks.
// 3: InterferenceWithoutTheWatch, row 1's and row 2's cases with options.test.withoutTheWatch,
//    as on a server that cannot watch (MySQL, MariaDB before its 2024 releases). The digest's
//    proof reads the reduction's figures, not its rows: a totalizer of 0,00 moved away is no
//    change to it, where row 1's count refuses it.
// 4: WholeTableReadByAHashJoinIsSummedUpUnderTheLocks,
//    CouponOfAnotherDayAddedBeforeTheLocksIsNoChange, and every case on tables without the shop's
//    indexes (RowChangedBeforeTheLocksKeepingEveryTotal ...).
// 5: MonthCorrectionTest.ADayReducedAtATimeOfDayIsCorrected; the digest finding the day changed:
//    Changes/ChangedDay.IsSkippedAndTheOthersAreWritten.
// 6: none: the tests' server has no such engine (TokuDB, RocksDB).
// 7: MyisamWithoutAnotherWriterIsCorrectedUnderTableLocks, MovementsThroughAViewTakeTableLocks,
//    MovementsWithoutTransactionsTakeTableLocks; a plan decided anew and refused:
//    Engines/RewrittenRowsTest.ADayWhoseCorrectionWouldWriteAnotherRowIsSkipped/1 (MyISAM).
// 8: MyisamForAUserWhoMayNotLockTablesIsGuardedOnly; with a plan:
//    MonthCorrectionTest.ADayWrittenUnderTheRowsOwnChecksAloneSaysSo.
namespace conferez::correction {

// Chooses the day's locking and proof by the table above and takes them: reads, checks and
// decides the day (DayRead::readAndPlan) or adopts the plan given, where the locking calls for
// it, and proves under the locks that the day's rows and reduction are those decided from,
// raising DayChanged where they are not. Returns the step that holds the locks until the stores
// are in (none for guard-only); `locking` and `proof` are set as soon as each is chosen, so that a
// pass stopped on the way, by an error or by the day found changed, still says which it had.
// options.test.beforeLocked runs between the read and the locks of a transaction.
std::optional<db::LockedStep> lockDay(DayRead& day, const CorrectionOptions& options,
                                      Locking& locking, RowsProof& proof);

}  // namespace conferez::correction
