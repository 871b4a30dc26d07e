#include <iostream>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

std::string render(const Options& options, const VerificationResult& pass) {
    switch (options.format) {
        case Format::Text:
            return subjectLine(options) + passText(pass, "") +
                   "Situação: " + statusWords(runStatusWord(pass)) + "\n";
        case Format::Csv:
            return csvLine({"kind", "name", "ecf", "sales", "difference", "colour", "message"},
                           options.csvSeparator) +
                   passCsv(pass, "", options.csvSeparator);
        case Format::Json:
            return jsonDocument({{"command", "verify"},
                                 {"serial", options.serial},
                                 {"date", dateText(*options.date)},
                                 {"iat", iatName(options.iatIndex)},
                                 {"verification", passJson(pass)},
                                 {"status", runStatusWord(pass)}});
        case Format::Html:  // a format of report only: refused with the options
            break;
    }
    return {};
}

}  // namespace

int verifyCommand(Session& session, const Options& options) {
    VerificationResult pass;
    try {
        pass = session.verify();
    } catch (...) {
        return fail(currentErrorText());
    }
    std::cout << render(options, pass) << std::flush;
    // Zeros that agree are no verification: a mistyped serial number or a reduction not
    // imported yet must not pass for a printer in order.
    if (!pass.reductionFound) {
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    return pass.agrees() ? kAgrees : kDiffers;
}

}  // namespace conferez::cli
