#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/ConsoleWindow.h"
#include "passes/CorrectionPass.h"
#include "cli/Options.h"

namespace conferez::cli {

// What a correct command did, in the order it happened.
struct CorrectionRun {
    PassView before;                      // the verification that came first
    std::vector<ItemCorrection> changes;  // rows changed, or that a dry run would change
    std::vector<std::string> messages;    // the correction pass's own ("Dados Ok")
    std::optional<PassView> after;        // the closing verification, when it completed
    std::optional<std::string> error;     // the error that stopped the command
};

// One Z reduction of a report.
struct ReportLine {
    std::string serial;
    std::string date;
    std::array<std::string, 5> differences;
    bool agrees = false;
};

std::string renderVerify(const Options& options, const PassView& view);
std::string renderCorrect(const Options& options, const CorrectionRun& run);
std::string renderReport(const Options& options, const std::vector<ReportLine>& lines,
                         const std::optional<std::string>& error);

}  // namespace conferez::cli
