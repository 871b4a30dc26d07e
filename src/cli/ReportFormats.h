#pragma once
// What the report's renderers share across their files.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/Options.h"
#include "cli/ReportOutput.h"
#include "reports/MonthPage.h"

namespace conferez::cli {

// What a line says besides its figures: why a reduction is missing, since when a printer is
// silent.
std::string lineNote(const reports::ReportLine& line);

// "Reduções Z de 12/01/2017 a 13/01/2017, impressora SERIAL, IAT arredondamento (padrão)": the
// mode of the printers without one of their own, and why.
std::string reportTitle(const Options& options);

// The counts of a run's summary under the names programs read, in the order they are shown.
std::vector<std::pair<std::string, std::size_t>> summaryCounts(const Options& options,
                                                               const ChainCounts& counts,
                                                               bool stores);

// The workbook, written to --output at the end.
std::unique_ptr<ReportRenderer> workbookRenderer(const Options& options, bool stores);

}  // namespace conferez::cli
