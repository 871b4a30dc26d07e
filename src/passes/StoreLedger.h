#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "passes/ItemCorrection.h"

namespace conferez {

// Where each store of a correction's locked step stands, from the moment it is sent to its
// outcome for good, told by the events of the step: which stores were sent, which the server
// answered, how a store, the step or its COMMIT failed. Each store's outcome is settled once,
// in the order the stores were sent where several settle at once, and reported as it settles.
class StoreLedger {
  public:
    // When the server's answer to a store is final.
    enum class Finality {
        EachStore,  // at once, as under table locks or none: an answered store is written
        AtCommit,   // at the step's COMMIT or ROLLBACK, the stores sharing one transaction
    };

    // What the server made of a statement that failed (a store, the step's COMMIT).
    enum class Failure {
        Refused,     // it answered with an error and did nothing
        AnswerLost,  // no answer came (a time-out, the line or the server gone): it may have
        Conflict,    // a store found its row no longer holding the value read: nothing written
    };

    // `onWritten` hears each change the server confirmed; `onOutcome` each store's outcome once
    // final, by its number in the order sent() saw the stores, with the error of its own store or
    // of the COMMIT that settled it (empty otherwise). An error that onOutcome raises is kept
    // (recordError) and hides no later outcome.
    StoreLedger(Finality finality, std::function<void(const ItemCorrection&)> onWritten,
                std::function<void(std::size_t, StoreOutcome, const std::string&)> onOutcome);

    // A store about to be sent.
    void sent(const ItemCorrection& change);
    // The server confirmed the last store sent: written, where its answer is final at once.
    void answered();
    // The last store sent raised `how`; it settles when the step stops.
    void storeFailed(Failure how);
    // The step stopped on an error (`how`, its text `error`), and was given back (`released`) or
    // could not be. The stores not yet final, those of a transaction and the one that raised, are
    // not written where the server answered the ROLLBACK; where the line is gone they are unknown
    // (the server rolls back a transaction whose client left, but only reading the rows shows
    // it). A store that found its row changed is a conflict; only it carries `error`.
    void stopped(Failure how, bool released, const std::string& error);
    // The step's COMMIT (or UNLOCK TABLES) answered: every store not yet final is written.
    void committed();
    // The step's COMMIT failed (`how`, its text `error`): a transaction's stores are not written,
    // or unknown where its answer was lost. Where each store was final once answered, UNLOCK
    // TABLES failing leaves them as the server confirmed them.
    void commitFailed(Failure how, const std::string& error);

    // The stores written, and those sent and not confirmed with why, as they settled.
    const std::vector<ItemCorrection>& written() const { return written_; }
    const std::vector<UnwrittenStore>& unwritten() const { return unwritten_; }
    // The first error that onOutcome raised, for the step to raise once every outcome is known.
    std::exception_ptr recordError() const { return recordError_; }

  private:
    struct Store {
        ItemCorrection change;
        bool final = false;
    };

    void settle(std::size_t n, StoreOutcome outcome, const std::string& error);
    void settleUnsettled(StoreOutcome outcome, const std::string& error);

    Finality finality_;
    std::function<void(const ItemCorrection&)> onWritten_;
    std::function<void(std::size_t, StoreOutcome, const std::string&)> onOutcome_;
    std::vector<Store> sent_;
    std::optional<Failure> storeFailure_;  // of the last store sent, where it raised
    std::vector<ItemCorrection> written_;
    std::vector<UnwrittenStore> unwritten_;
    std::exception_ptr recordError_;
};

}  // namespace conferez
