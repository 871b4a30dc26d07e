/*
 * Turns the events of a locked step into one outcome per store. Stores queue up in sent_, and
 * their index there is the number reported. Whatever settles one goes through settle(), which
 * files the change as written or unwritten and then calls the callbacks. The final flag lets
 * events overlap: a store settled earlier is passed over when the step stops or its COMMIT answers
 * or fails.
 */
#include "passes/StoreLedger.h"

#include <utility>

namespace conferez {

StoreLedger::StoreLedger(
    Finality finality, std::function<void(const ItemCorrection&)> onWritten,
    std::function<void(std::size_t, StoreOutcome, const std::string&)> onOutcome)
    : finality_(finality), onWritten_(std::move(onWritten)), onOutcome_(std::move(onOutcome)) {}

void StoreLedger::sent(const ItemCorrection& change) {
    sent_.push_back({change, false});
}

void StoreLedger::answered() {
    // An answer is taken to be for the newest store, so it has to be reported before the next
    // sent(); under AtCommit it settles nothing yet.
    if (finality_ == Finality::EachStore && !sent_.empty())
        settle(sent_.size() - 1, StoreOutcome::Written, {});
}

void StoreLedger::storeFailed(Failure how) {
    storeFailure_ = how;
}

void StoreLedger::stopped(Failure how, bool released, const std::string& error) {
    const bool lineLost = how == Failure::AnswerLost || !released;
    for (std::size_t n = 0; n < sent_.size(); ++n) {
        if (sent_[n].final)
            continue;
        const bool raised = storeFailure_ && n + 1 == sent_.size();
        StoreOutcome outcome = lineLost ? StoreOutcome::Unknown : StoreOutcome::NotWritten;
        // A conflict holds even where the line is lost. With three stores under AtCommit and a
        // conflict on the third, a ROLLBACK that was answered gives NotWritten, NotWritten,
        // Conflict; otherwise Unknown, Unknown, Conflict.
        if (raised && *storeFailure_ == Failure::Conflict)
            outcome = StoreOutcome::Conflict;
        settle(n, outcome, raised ? error : std::string());
    }
}

void StoreLedger::committed() {
    settleUnsettled(StoreOutcome::Written, {});
}

void StoreLedger::commitFailed(Failure how, const std::string& error) {
    if (finality_ == Finality::EachStore) {
        settleUnsettled(StoreOutcome::Written, {});
        return;
    }
    settleUnsettled(how == Failure::AnswerLost ? StoreOutcome::Unknown : StoreOutcome::NotWritten,
                    error);
}

void StoreLedger::settleUnsettled(StoreOutcome outcome, const std::string& error) {
    for (std::size_t n = 0; n < sent_.size(); ++n) {
        if (!sent_[n].final)
            settle(n, outcome, error);
    }
}

void StoreLedger::settle(std::size_t n, StoreOutcome outcome, const std::string& error) {
    Store& s = sent_[n];
    // Set before the callbacks run, so that an onWritten_ that throws cannot lead to the store
    // being settled a second time.
    s.final = true;
    if (outcome == StoreOutcome::Written) {
        written_.push_back(s.change);
        if (onWritten_)
            onWritten_(s.change);
    } else {
        unwritten_.push_back({s.change, outcome});
    }
    // A record that cannot be kept must not hide the outcome of the stores after it.
    if (onOutcome_) {
        try {
            onOutcome_(n, outcome, error);
        } catch (...) {
            if (!recordError_)
                recordError_ = std::current_exception();
        }
    }
}

}  // namespace conferez
