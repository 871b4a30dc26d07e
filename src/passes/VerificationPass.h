#pragma once

#include "passes/PassState.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez {

// "Filtrar": reconnects with the window's settings, finds the printer's Z reduction for the date,
// recomputes the five totals from the coupon items under the IAT mode, shows both sets, the
// colours and the differences, and reports missing coupon counters when asked. Returns what it
// found (also kept in state.verification). Raises on failure; what it wrote before the failure
// stays, and state.verification holds what it had found, not complete.
const VerificationResult& runVerificationPass(WindowPort& window, DatabaseObjects& db,
                                              PassState& state);

// "Filtrar" as the windows run it: the verification pass, then, when what it found must not be
// corrected (no Z reduction, or totals that agree only under the other IAT mode), or the printer
// has several reductions that day, one message that says so (correctionBarText,
// severalReductionsText). Raises what the pass raises.
const VerificationResult& runVerificationWithWarning(WindowPort& window, DatabaseObjects& db,
                                                     PassState& state);

// A verification shown before (a month's preview), made the current one again without reading
// the day's items: reconnects with the window's settings, reopens the day's reduction row as the
// verification leaves it for the correction, and puts `seen`'s COO range and totals into the pass
// state. The correction then proves, as after any verification, that the rows still give those
// totals before it writes. False, with the state left as it was, when `seen` is not a complete
// verification of the window's printer, date and mode that found its reduction, or when the
// reduction no longer holds its COO range. Raises the database's errors.
bool resumeVerification(WindowPort& window, DatabaseObjects& db, PassState& state,
                        const VerificationResult& seen);

}  // namespace conferez
