/*
 * Runs one verification through the session, shows it in the format asked for and turns the
 * outcome into an exit code. The entry at the end hands the command's functions to the rest of the
 * program, and execute does the work. Four renderers build text, CSV, JSON or a workbook from the
 * same options and result, and execute passes them all to emit. Text, JSON and workbook take the
 * status from the same runStatusWord, so they agree on it.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

void addOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date,
            "a data do movimento, AAAA-MM-DD ou DD/MM/AAAA (obrigatória)");
    addFlag(command, "--missing", options.missingCoupons,
            "aponta também os contadores de cupom que faltam na sequência");
}

std::string renderText(const Options& options, const VerificationResult& pass) {
    return subjectLine(options) + passText(pass, "") +
           "Situação: " + statusWords(runStatusWord(pass)) + "\n";
}

// The headings and the mode's row both have seven fields, four of them empty in the mode's row; a
// column added to one belongs in the other too.
std::string renderCsv(const Options& options, const VerificationResult& pass) {
    // The mode first, and why, in the message's place.
    return csvLine({"kind", "name", "ecf", "sales", "difference", "colour", "message"},
                   options.csvSeparator) +
           csvLine(
               {"iat", iatName(options.iatMode), "", "", "", "", iatSourceName(options.iatSource)},
               options.csvSeparator) +
           passCsv(pass, "", options.csvSeparator);
}

// Serial and date are dereferenced without a test, so both must be set by now; the entry below
// names requireSerialAndDate for that.
std::string renderJson(const Options& options, const VerificationResult& pass) {
    return jsonDocument({{"command", "verify"},
                         {"formatVersion", kJsonFormatVersion},
                         {"serial", *options.serial},
                         {"date", dateText(*options.date)},
                         {"iat", iatName(options.iatMode)},
                         {"iatSource", iatSourceName(options.iatSource)},
                         {"verification", passJson(pass)},
                         {"status", runStatusWord(pass)}});
}

void renderXlsx(Workbook& book, const Options& options, const VerificationResult& pass) {
    addPairsSheet(book, "Totais", pass);
    NamedCells summary = subjectCells(options);
    summary.push_back({"Situação", textCell(statusWords(runStatusWord(pass)))});
    addPassCells(summary, pass);
    addSummarySheet(book, summary);
}

int execute(Session& session, const Options& options) {
    VerificationResult pass;
    try {
        pass = session.verify();
    } catch (...) {
        return fail(currentErrorText());
    }
    // Comes before emit, so it is done even when the output fails.
    keepLearnedMode(pass);
    if (!emit(options, {renderText, renderCsv, renderJson, renderXlsx}, options, pass))
        return kError;
    // Zeros that agree are no verification: a mistyped serial number or a reduction not
    // imported yet must not pass for a printer in order.
    if (!pass.reductionFound) {
        // The result is already out by now; this note goes to standard error, apart from what a
        // script reads on standard output.
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    return pass.agrees() ? kAgrees : kDiffers;
}

}  // namespace

const CommandEntry kVerifyCommand{
    .name = "verify",
    .arguments = "SERIAL --date DATA",
    .summary = "os cinco totais de uma impressora num dia",
    .description =
        "Mostra os cinco totais da redução Z ao lado dos totais recalculados dos itens de\n"
        "venda, as diferenças (impressora menos itens) e a cor que a janela dá a cada uma\n"
        "(verde igual, amarelo impressora menor, vermelho impressora maior).\n",
    .addOptions = addOptions,
    .requireComplete = requireSerialAndDate,
    .run = execute,
    .runLocal = nullptr,
    .takesXlsx = true,
};

}  // namespace conferez::cli
