#pragma once

#include <filesystem>

#include "passes/CalendarDate.h"
#include "passes/PassState.h"
#include "passes/WindowPort.h"

namespace conferez::reports {

// The month page of `date`'s month (every printer of the database, from its first day to its
// last, under the IAT index) written to "conferez-mes-AAAA-MM.html" in `folder`, which is made
// readable by its owner only when missing; the file is replaced whole. Connects from the window's
// settings. Returns the file's path. Raises what the passes raise, or std::system_error; nothing
// is written when the page could not be read.
std::filesystem::path writeMonthPage(WindowPort& window, DatabaseObjects& db,
                                     const CalendarDate& date, int iatIndex,
                                     const std::filesystem::path& folder);

}  // namespace conferez::reports
