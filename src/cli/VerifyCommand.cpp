#include <iostream>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

std::string render(const Options& options, const VerificationResult& pass) {
    switch (options.format) {
        case Format::Text:
            return subjectLine(options) + passText(pass, "") + "Status: " +
                   statusWord(pass.agrees()) + "\n";
        case Format::Csv:
            return csvLine({"kind", "name", "ecf", "sales", "difference", "colour", "message"}) +
                   passCsv(pass, "");
        case Format::Json:
            return jsonDocument({{"command", "verify"},
                                 {"serial", options.serial},
                                 {"date", dateText(*options.date)},
                                 {"iat", iatName(options.iatIndex)},
                                 {"verification", passJson(pass)},
                                 {"status", statusWord(pass.agrees())}});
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
    return pass.agrees() ? kAgrees : kDiffers;
}

}  // namespace conferez::cli
