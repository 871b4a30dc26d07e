#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/Variant.h"
#include "database/Query.h"
#include "database/UpdateStatement.h"
#include "passes/ItemCorrection.h"
#include "passes/Pairs.h"
#include "passes/PassState.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez {

// Why a total keeps a difference once the correction's stores are in.
enum class UnresolvedReason {
    NoRow,         // no row of the day counts in the total with a value the correction may change
    BelowZero,     // every such row would be left with zero or less in the column
    NoExactValue,  // no value of up to three decimals moves any such row by exactly the
                   // difference (nor leaves it above zero)
    NotCorrected,  // the gross sale, which is never corrected: what each item's own rounding and
                   // the items that count in the gross alone leave once the others agree
};

// A total that the correction leaves different (a corrected one, or the gross sale), by how much
// and why.
struct UnresolvedTotal {
    PairIndex pair = kCancellations;
    Currency difference;  // printer minus items, as the correction's stores leave the items
    UnresolvedReason reason = UnresolvedReason::NoRow;

    bool operator==(const UnresolvedTotal&) const = default;
};

// "no-cancelled-item", "below-zero", ...: what programs read.
const char* unresolvedReasonName(PairIndex pair, UnresolvedReason reason);
// Why, as a person reads it: "nenhum item com desconto maior que zero entre os cupons do dia".
const char* unresolvedReasonWords(PairIndex pair, UnresolvedReason reason);

// One store about to be sent, or just sent: the change, and the row as the correction's read
// gave it. The store names the row in `itens` by `idItem`, the table's primary key; a table
// without one is named by every column listed here, with their values as read.
struct ItemStore {
    const ItemCorrection& change;
    std::vector<std::pair<std::string, Variant>> row;  // the columns of `itens` read, in order
    // The changed column's value as the server holds it before and as it will hold it after the
    // store, at the column's full scale: what undo puts back exactly.
    std::string oldText;
    std::string newText;
    // Once written, where the store names the row by every column: the row as the server then
    // holds it (what a shop's trigger derived from the store included), read back in the locked
    // step, in `row`'s order. Empty otherwise.
    std::vector<std::pair<std::string, Variant>> rowAfter;
};

// The day's rows as the server sums them up without sending them: their number, and a hash of
// every column the correction reads of each row (with its movement's status). Equal digests of
// two reads say that the day held the same rows in both.
struct DayDigest {
    std::string rows, hash;
    bool operator==(const DayDigest&) const = default;
};

// One store the correction decided, ready to be sent once the rows it was read from are gone: the
// change, the row as read (what ItemStore::row holds), the changed column's exact texts, and the
// UPDATE, which names the row by the values read. No UPDATE where the column already holds the
// new value at its own scale. A row named by every column is named, once an earlier store of the
// step wrote into it, as the server held it after that store.
struct PlannedStore {
    ItemCorrection change;
    std::vector<std::pair<std::string, Variant>> row;
    std::string oldText;
    std::string newText;
    std::optional<db::UpdateSpec> update;
};

// What a correction decided from one read of the day in a consistent snapshot, with that read's
// digest of the day's rows: a later run stores it once its locks prove the rows are still those.
struct CorrectionPlan {
    std::vector<PlannedStore> stores;
    std::vector<UnresolvedTotal> unresolved;  // what the stores leave different, and why
    DayDigest digest;
    std::vector<db::Query::NumberKind> kinds;  // of the columns read, as the digest takes them

    std::vector<ItemCorrection> changes() const;
};

// How the correction keeps other writers out between its check and its stores.
enum class Locking {
    None,         // nothing written (a dry run, or the pass stopped before)
    Transaction,  // a transactional `itens`: the rows read, then locked FOR UPDATE, one COMMIT
    TableLocks,   // a table without transactions: LOCK TABLES over the check and the stores
    GuardOnly,    // the user may not lock tables: each UPDATE names the value it read, no more
};

const char* lockingName(Locking locking);  // "none", "transaction", ...: for programs

// How a run proved, holding its locks, that the day's rows were still those it decided from (or,
// for a run that refused, how it found them changed).
enum class RowsProof {
    None,     // it took no locks
    Reread,   // read and decided with the tables locked, or with no lock for a user without
              // the right to lock them
    Digest,   // summed up by the server under the locks, as at the read: the same digest
    Watched,  // locked in the snapshot they were read in, with the server watching it: none
              // had changed since
};

// What the operator is told when only the per-row guards kept other writers out of a pass that
// sent stores (guardedOnly()).
inline constexpr const char* kGuardOnly =
    "Atenção: as tabelas não têm transações e o usuário do banco não tem permissão de travá-las "
    "(LOCK TABLES); a correção foi protegida apenas pela conferência de cada linha gravada. Outro "
    "programa pode ter alterado o dia entre a conferência e a gravação: clique em Filtrar e "
    "confira os totais.";

// What a record of the stores (the journal) hears of each store, as the pass sends it and as its
// outcome becomes final.
struct StoreHooks {
    // A change the server confirmed (in a dry run: one it would make).
    std::function<void(const ItemCorrection&)> onCorrection;
    // Called just before a store is sent (never in a dry run); an error it raises stops the pass
    // with nothing sent for that store.
    std::function<void(const ItemStore&)> beforeStore;
    // Called just after a store was sent: `failure` is null when it was written, else the error
    // that the pass then raises.
    std::function<void(const ItemStore&, std::exception_ptr failure)> afterStore;
    // Called once the outcome of each store sent is final (after COMMIT or ROLLBACK where the
    // stores share a transaction): `sent` counts the stores in the order beforeStore saw them.
    std::function<void(std::size_t sent, StoreOutcome outcome, const std::string& error)> onOutcome;
};

// The month's correction previews each day in a dry run and stores it later from what the
// preview decided.
struct MonthPlan {
    // The changes a preview showed the operator (a dry run's, in its order): the pass makes
    // exactly these or none. Where the rows now call for others, the day's data changed since the
    // preview: nothing is written.
    std::optional<std::vector<ItemCorrection>> expectedChanges;
    // A dry run reads the day in one consistent snapshot and keeps what it decided, with the
    // digest of the rows it read, in CorrectionResult::plan, for a later run to store.
    bool keepPlan = false;
    // The plan a dry run kept (the same printer, day and verification): stored, or nothing. Where
    // the tables take row locks, the run proves under its locks, by their digest, that the day's
    // rows are still those the plan was made from, and sends its stores without reading the day
    // again; under table locks it reads the day again with the locks held, and what it decides
    // must be the plan's changes (and expectedChanges, when given).
    const CorrectionPlan* plan = nullptr;
};

// Where a test (or a benchmark) steps into the locked step: another writer's turn.
struct CorrectionTestHooks {
    // Called with the locks held, after the check and before the first store.
    std::function<void()> whileLocked;
    // Where the correction takes row locks in a transaction: called once the day's rows were read
    // and checked without locks, before the locks are taken.
    std::function<void()> beforeLocked;
    // The day taken as by a server that cannot watch a snapshot (MySQL, MariaDB before its 2024
    // releases), as most shops' are: the read in a plain snapshot, the proof by the digest.
    bool withoutTheWatch = false;
};

struct CorrectionOptions {
    bool dryRun = false;  // walk and report, write nothing
    // A dry run may leave out the closing verification: it wrote nothing, so the day is as the
    // verification it started from found it, which stands as its closing one (a step over many
    // days verifies each day it corrects when it corrects it).
    bool closingVerification = true;
    StoreHooks journal;
    MonthPlan month;
    CorrectionTestHooks test;
};

inline constexpr const char* kUnfinishedVerification =
    "A última verificação não foi concluída; nenhum valor foi corrigido. Clique em Filtrar e "
    "confira os totais antes de corrigir.";

inline constexpr const char* kScreenChanged =
    "O número de série, a data, o modo IAT ou a conexão na tela mudaram desde a última "
    "verificação; nenhum valor foi corrigido. Clique em Filtrar antes de corrigir.";

inline constexpr const char* kDataChanged =
    "Os dados do dia mudaram desde a última verificação (Filtrar); nenhum valor foi corrigido. "
    "Clique em Filtrar e confira os totais antes de corrigir.";

// What a correction pass did, in the order it happened.
struct CorrectionResult {
    bool dataOk = false;  // the four totals already agreed: "Dados Ok", nothing read or written
    bool dataChanged = false;  // the day's data changed since the last verification: no store
    // The last verification found no reduction, or agreed only under the other IAT mode: its
    // message was shown instead of "Dados Ok", and nothing was read or written.
    CorrectionBar bar = CorrectionBar::None;
    Locking locking = Locking::None;
    RowsProof proof = RowsProof::None;
    std::vector<ItemCorrection> changes;  // confirmed by the server, or in a dry run that would be
    std::vector<UnwrittenStore> unwritten;  // sent and not confirmed, with why
    // The corrected totals that the walk's changes leave different (would leave, in a dry run),
    // by how much and why: decided with the rows, before anything is written.
    std::vector<UnresolvedTotal> unresolved;
    std::optional<CorrectionPlan> plan;  // a dry run's, when asked to keep it
    VerificationResult closing;          // the closing verification, complete or not
    std::exception_ptr error;  // what stopped the pass, or the closing verification's own error

    // Stores were sent with nothing but each UPDATE's check of the value it read against other
    // writers (tables without transactions, a user who may not lock them).
    bool guardedOnly() const {
        return locking == Locking::GuardOnly && (!changes.empty() || !unwritten.empty());
    }
};

// An error's text followed by the values written and those not, one line each, exactly as the
// server confirmed them: what the operator reads when a pass that stored stops.
std::string withOutcomes(const CorrectionResult& result);

// "Corrigir": writes each remaining difference into one qualifying item row, then always runs the
// verification pass again. Raises nothing: an error is returned, after the closing pass.
CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options = {});

// The same for the window's click: the error that stopped it is raised after the closing pass.
void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options = {});

// The verification pass that ends every pass that writes, so that the window shows what the
// database now holds: its result into `closing`; when it fails, its error replaces `error`.
void runClosingVerification(WindowPort& window, DatabaseObjects& db, PassState& state,
                            VerificationResult& closing, std::exception_ptr& error);

}  // namespace conferez
