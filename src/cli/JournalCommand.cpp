/*
 * Lists the runs in the correction journal, with the writes of each, as text, CSV, JSON or a
 * workbook. execute opens the journal, turns the options into a filter and hands emit a
 * JournalListing; the chosen renderer walks its runs and asks the journal for a run's stores as it
 * reaches it. The journal must therefore stay open until rendering ends. Text and workbook use
 * Portuguese words for kinds and states, CSV and JSON the fixed English kinds and
 * journal::stateName.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "passes/CorrectionJournal.h"
#include "platform/System.h"

namespace conferez::cli {

namespace {

using journal::KeyValue;

// The three options narrow the list independently; one not given leaves its part of the filter
// unset in execute. The dates are compared with the day a run worked on, not with the moment it
// was made.
void addOptions(CLI::App& command, Options& options) {
    addValue(command, "--serial", "SERIAL", "só as execuções desta impressora",
             [&options](const std::string& value) { options.serial = value; });
    addDate(command, "--from", options.from, "primeira data do movimento das execuções listadas");
    addDate(command, "--to", options.to, "última data do movimento das execuções listadas");
}

// "2017-01-13" as a person reads it: "13/01/2017".
std::string personDate(const std::string& iso) {
    // Only the length is checked: an empty date, or one written in another way, is shown as it
    // stands. Ten characters also keep the substr calls within range, since substr throws when its
    // start lies past the end.
    if (iso.size() != 10)
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Journal values are whole counts of ten-thousandths, so 1234900 stands for 123.49. The result is
// the plain amount; output for a person passes it through amountText as well.
std::string amount(std::int64_t tenThousandths) {
    return Currency::fromCount(tenThousandths).text();
}

// Gives a store's key on one line, as in "a=7; b=nulo" for a column a holding 7 and a null b. A
// null part is told by its kind and its value is not read. The text, CSV and workbook renderers
// share this form, while JSON gets the key from writtenRowJson.
std::string keyText(const std::vector<KeyValue>& key) {
    std::string text;
    for (const KeyValue& k : key) {
        // The separator goes before a part once something has been written, so neither end of the
        // text carries one.
        if (!text.empty())
            text += "; ";
        switch (k.kind) {
            case KeyValue::Kind::Null:
                text += k.column + "=nulo";
                break;
            case KeyValue::Kind::Currency:  // ten-thousandths: shown as an amount
                // A currency key is kept as the digits of its count. std::stoll throws if they are
                // not a number, and that ends the listing through the catch in execute.
                text += k.column + "=" + amount(std::stoll(k.value));
                break;
            default:
                text += k.column + "=" + k.value;
        }
    }
    return text;
}

// Used by the text and workbook renderers. Without a default, a compiler that warns about
// incomplete switches can point here when a state is added, which would otherwise show as empty.
std::string stateText(journal::StoreState state) {
    switch (state) {
        case journal::StoreState::Pending:
            return "pendente";
        case journal::StoreState::Written:
            return "gravado";
        case journal::StoreState::Failed:
            return "falhou";
        case journal::StoreState::NotWritten:
            return "não gravado";
        case journal::StoreState::ChangedByOthers:
            return "alterado por outro usuário";
    }
    return {};
}

// A kind other than Undo counts as a correction. The pointer is to a string literal, so it stays
// valid after the run is gone.
const char* kindName(const journal::Run& run) {
    return run.header.kind == journal::RunKind::Undo ? "undo" : "correction";
}

// The five totals under the names every command gives them (vendaBruta ... VendaLiquida).
Json totalsJson(const std::vector<std::string>& totals) {
    Json out = Json::object();
    // Totals belong to kPairs by position, so their order in the journal has to be that of kPairs.
    // Both bounds are tested: a run with three totals gives three keys, and extra totals are
    // dropped.
    for (std::size_t k = 0; k < totals.size() && k < kPairs.size(); ++k)
        out[kPairs[k].ecfColumn] = totals[k];
    return out;
}

// "VB 123,49  Cancelamentos 25,43 ...": the totals under the captions of the window.
std::string totalsText(const std::vector<std::string>& totals) {
    std::string text;
    // Has the same two bounds as totalsJson; a short list ends the line early and leaves no blank
    // captions.
    for (std::size_t k = 0; k < totals.size() && k < kPairs.size(); ++k)
        text += (k ? "  " : "") + std::string(kPairs[k].caption) + " " + amountText(totals[k]);
    return text;
}

// The subject of the journal's renderers: the journal and the runs the options select.
struct JournalListing {
    // A reference, so the journal must outlive the listing. It also lets a renderer that receives
    // a const listing call stores() on a journal that is not const.
    journal::Journal& journal;
    std::vector<journal::Run> runs;
};

// A run's head: what it was, when, where, by whom, and the totals it started from.
std::string runHeadText(const journal::Run& run) {
    // The parentheses round the conditionals are needed because + binds tighter than ?:. Run 7
    // undoing run 5, outside a batch, begins "Execução 7: desfaz a execução 5, ", followed by the
    // time. The time is turned into local time here, whereas CSV and JSON give the stored UTC
    // text.
    const journal::RunHeader& h = run.header;
    std::string out = "Execução " + std::to_string(run.id) + ": " +
                      (h.kind == journal::RunKind::Undo
                           ? "desfaz a execução " + std::to_string(h.undoes.value_or(0))
                           : std::string("correção")) +
                      (h.batch ? ", lote " + std::to_string(*h.batch) : std::string()) + ", " +
                      reports::localTimeText(run.whenUtc) + ", usuário " + h.osUser + "\n";
    out += "  Servidor " + h.server + ", banco " + h.database + ", usuário do banco " +
           h.databaseUser + "\n";
    out += "  Impressora " + h.serial + ", data " + personDate(h.date) + ", IAT " + h.iat + "\n";
    out += "  Totais ECF:    " + totalsText(h.ecfTotals) + "\n";
    out += "  Totais vendas: " + totalsText(h.salesTotals) + "\n";
    return out;
}

std::string storesText(const std::vector<journal::Store>& stores) {
    // A run can be in the journal without a write; saying so keeps its head from being followed by
    // a table of bare headings.
    if (stores.empty())
        return "  (nenhuma gravação)\n";
    TextTable table;
    table.addColumn("Gravação", TextTable::Align::Right);
    table.addColumn("Tabela", TextTable::Align::Left);
    table.addColumn("Linha", TextTable::Align::Left);
    table.addColumn("Coluna", TextTable::Align::Left);
    table.addColumn("Anterior", TextTable::Align::Decimal);
    table.addColumn("Novo", TextTable::Align::Decimal);
    table.addColumn("Situação", TextTable::Align::Left);
    for (const journal::Store& s : stores) {
        // The error is joined to the state, as in "falhou: " and the message, so the table needs
        // no column that would be blank for stores without one.
        std::string state = stateText(s.state);
        if (!s.error.empty())
            state += ": " + s.error;
        table.addRow({std::to_string(s.id), s.table, keyText(s.key), s.column,
                      amountText(amount(s.oldValue)), amountText(amount(s.newValue)), state});
    }
    return table.render("  ");
}

std::string renderText(const Options&, const JournalListing& listing) {
    std::string out = "Diário de correções " + platform::pathText(listing.journal.file()) + "\n";
    if (listing.runs.empty())
        out += "Nenhuma execução.\n";
    // Stores are read run by run, so the listing itself holds nothing but the run heads.
    for (const journal::Run& run : listing.runs)
        out += runHeadText(run) + storesText(listing.journal.stores(run.id));
    return out;
}

// Gives a line per write, with the run's fields repeated on it so that a line can be read alone.
// The 20 columns are 11 for the run, 8 for the store and the batch. The totals are not among them.
std::string renderCsv(const Options& options, const JournalListing& listing) {
    journal::Journal& journal = listing.journal;
    const std::vector<journal::Run>& runs = listing.runs;
    std::string out =
        csvLine({"run",          "kind",   "undoes", "when",  "osUser", "server", "database",
                 "databaseUser", "serial", "date",   "iat",   "write",  "table",  "key",
                 "column",       "old",    "new",    "state", "error",  "batch"},
                options.csvSeparator);
    for (const journal::Run& run : runs) {
        const journal::RunHeader& h = run.header;
        // Must stay in the order of the header's first eleven names, since nothing but position
        // ties a value to its column.
        const std::vector<std::string> head{std::to_string(run.id),
                                            kindName(run),
                                            h.undoes ? std::to_string(*h.undoes) : std::string(),
                                            run.whenUtc,
                                            h.osUser,
                                            h.server,
                                            h.database,
                                            h.databaseUser,
                                            h.serial,
                                            h.date,
                                            h.iat};
        // The batch last, after the store's columns: a program that reads the columns by their
        // place before batches were kept still finds each where it was.
        const std::string batch = h.batch ? std::to_string(*h.batch) : std::string();
        const std::vector<journal::Store> stores = journal.stores(run.id);
        // A run without writes still gets one line, or it would vanish from the CSV. The loop
        // below then has nothing to add.
        if (stores.empty()) {
            std::vector<std::string> line = head;
            // Eight blanks stand in for the store's columns, write to error: 11 fields become 19,
            // and the batch lands in the 20th as on the other lines. A new store column means
            // changing this number too.
            line.resize(line.size() + 8);
            line.push_back(batch);
            out += csvLine(line, options.csvSeparator);
        }
        for (const journal::Store& s : stores) {
            std::vector<std::string> line = head;
            // Follows the header from "write" to "batch". The list gives every field as a string,
            // including the state's name, so one loop can append them.
            for (const std::string& f :
                 {std::to_string(s.id), s.table, keyText(s.key), s.column, amount(s.oldValue),
                  amount(s.newValue), std::string(journal::stateName(s.state)), s.error, batch})
                line.push_back(f);
            out += csvLine(line, options.csvSeparator);
        }
    }
    return out;
}

// Nests the writes inside their run, so the run's fields are not repeated and a run without writes
// has an empty array. An absent undoes or batch is null, not left out, so the keys are the same
// for every run.
std::string renderJson(const Options&, const JournalListing& listing) {
    journal::Journal& journal = listing.journal;
    const std::vector<journal::Run>& runs = listing.runs;
    Json list = Json::array();
    for (const journal::Run& run : runs) {
        const journal::RunHeader& h = run.header;
        Json writes = Json::array();
        for (const journal::Store& s : journal.stores(run.id)) {
            // The row's fields come from the shared writtenRowJson; only the state and the error
            // are particular to the journal listing.
            Json row = writtenRowJson(s);
            row["state"] = journal::stateName(s.state);
            row["error"] = s.error;
            writes.push_back(std::move(row));
        }
        list.push_back({{"run", run.id},
                        {"kind", kindName(run)},
                        {"undoes", h.undoes ? Json(*h.undoes) : Json(nullptr)},
                        {"batch", h.batch ? Json(*h.batch) : Json(nullptr)},
                        {"when", run.whenUtc},
                        {"osUser", h.osUser},
                        {"server", h.server},
                        {"database", h.database},
                        {"databaseUser", h.databaseUser},
                        {"serial", h.serial},
                        {"date", h.date},
                        {"iat", h.iat},
                        {"ecf", totalsJson(h.ecfTotals)},
                        {"sales", totalsJson(h.salesTotals)},
                        {"writes", writes}});
    }
    return jsonDocument({{"command", "journal"},
                         {"formatVersion", kJsonFormatVersion},
                         {"journal", platform::pathText(journal.file())},
                         {"runs", list}});
}

// Fills two sheets tied by the run number in their first column. A run without writes has a row in
// Execuções and none in Gravações.
void renderXlsx(Workbook& book, const Options&, const JournalListing& listing) {
    std::vector<std::string> headings{"Execução",         "Tipo",       "Desfaz",   "Lote",
                                      "Quando",           "Usuário",    "Servidor", "Banco",
                                      "Usuário do banco", "Impressora", "Data",     "IAT"};
    // The totals' headings come from kPairs, the ECF side first; the cells below are pushed in the
    // same order and have to stay so.
    for (const char* side : {"ECF", "Vendas"}) {
        for (const PairInfo& pair : kPairs)
            headings.push_back(std::string(side) + " " + pair.caption);
    }
    Sheet& runs = book.addSheet("Execuções", headings);
    Sheet& writes = book.addSheet("Gravações", {"Execução", "Gravação", "Tabela", "Linha", "Coluna",
                                                "Anterior", "Novo", "Situação", "Erro"});
    for (const journal::Run& run : listing.runs) {
        const journal::RunHeader& h = run.header;
        // These twelve cells match the twelve fixed headings. An absent undoes or batch becomes an
        // empty cell, which keeps the following columns in place.
        std::vector<Cell> cells{
            wholeCell(run.id),
            textCell(h.kind == journal::RunKind::Undo ? "desfazimento" : "correção"),
            h.undoes ? wholeCell(*h.undoes) : Cell{},
            h.batch ? wholeCell(*h.batch) : Cell{},
            timeCell(run.whenUtc),
            textCell(h.osUser),
            textCell(h.server),
            textCell(h.database),
            textCell(h.databaseUser),
            textCell(h.serial),
            dateCell(h.date),
            textCell(h.iat)};
        for (const std::vector<std::string>* totals : {&h.ecfTotals, &h.salesTotals}) {
            // Runs over kPairs and not over the totals, so a short list is filled up with empty
            // cells. With five pairs and three ECF totals, 12 + 3 + 2 blanks make 17 cells, and
            // the sales totals still begin in the 18th.
            for (std::size_t k = 0; k < kPairs.size(); ++k)
                cells.push_back(k < totals->size() ? amountCell((*totals)[k]) : Cell{});
        }
        runs.addRow(cells);
        for (const journal::Store& s : listing.journal.stores(run.id)) {
            writes.addRow({wholeCell(run.id), wholeCell(s.id), textCell(s.table),
                           textCell(keyText(s.key)), textCell(s.column),
                           amountCell(amount(s.oldValue)), amountCell(amount(s.newValue)),
                           textCell(stateText(s.state)), textCell(s.error)});
        }
    }
}

// Opening the journal, reading it and rendering are all inside the try, so an exception from any
// of them becomes an error text and the exit code of fail.
int execute(const Options& options) {
    try {
        journal::Journal journal(defaultJournalFile());
        journal::RunFilter filter;
        filter.serial = options.serial;
        // Dates go into the filter as text from dateText; a bound that was not given is not
        // assigned.
        if (options.from)
            filter.from = dateText(*options.from);
        if (options.to)
            filter.to = dateText(*options.to);
        // The listing is a temporary that lasts until emit returns, long enough for the renderer
        // to read the stores through it. The runs are selected before emit starts, whichever
        // format was asked for.
        if (!emit(options, {renderText, renderCsv, renderJson, renderXlsx}, options,
                  JournalListing{journal, journal.runs(filter)}))
            return kError;
    } catch (...) {
        return fail(currentErrorText());
    }
    return kAgrees;
}

}  // namespace

// run is null and the work is in runLocal, which suits a command that reads just the journal file.
// takesXlsx goes together with the fourth renderer passed to emit. Checking the order of the dates
// is left to requireDatesInOrder, so execute does not test it.
const CommandEntry kJournalCommand{
    .name = "journal",
    .arguments = "[--serial SERIAL] [--from DATA] [--to DATA]",
    .summary = "o diário de correções e de desfazimentos",
    .description =
        "Lista as execuções do diário de correções (cada correção e cada desfazimento, quem\n"
        "fez, onde e os totais de partida) com cada gravação: a linha do item, a coluna, o\n"
        "valor anterior e o novo e se foi gravado. Não conecta ao servidor.\n",
    .addOptions = addOptions,
    .requireComplete = requireDatesInOrder,
    .run = nullptr,
    .runLocal = execute,
    .takesXlsx = true,
};

}  // namespace conferez::cli
