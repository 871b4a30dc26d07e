#pragma once

#include "cli/Options.h"

namespace conferez::cli {

class BatchSession;

// correct --from --to: the preview of every reduction of the range that differs, then (without
// --dry-run) each day's correction, all in one batch of the journal; the day, the range's rows
// and its summary in the options' format. Returns the exit status.
int correctRange(BatchSession& session, const Options& options);

}  // namespace conferez::cli
