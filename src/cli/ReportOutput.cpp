/*
 * Turns the lines of a reduction report into text, CSV, JSON, a workbook or HTML. A renderer is
 * asked for its head, then for each store, then for its end, and returns the text to write at each
 * step; the workbook renderer returns empty strings and closes its book in the last step.
 * ReportRenderer::store() applies --problems-only and passes storeShown() both the whole store and
 * the lines to show, so that counts can still come from the whole. countsOf() sorts lines into
 * gaps, silent printers, empty ranges and reductions, and the statuses and run totals rest on it.
 * The JSON and workbook renderers keep state between the calls, so their order matters.
 */
#include "cli/ReportOutput.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <set>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"

namespace conferez::cli {

using reports::ReportLine;

namespace {

// "CRZ 103 faltando entre 12/01/2017 e 14/01/2017"
std::string gapNote(const MissingReductions& gap) {
    // A gap of one reduction is named by its single number; a longer one by both ends, so 103 to
    // 105 reads "CRZ 103 a 105 faltando".
    std::string note = "CRZ " + std::to_string(gap.firstCrz);
    if (gap.lastCrz != gap.firstCrz)
        note += " a " + std::to_string(gap.lastCrz);
    note += " faltando";
    // Either neighbour can be absent, when the gap has a known reduction on one side only. With
    // neither, the note ends at "faltando".
    if (gap.after && gap.before)
        note += " entre " + displayDate(*gap.after) + " e " + displayDate(*gap.before);
    else if (gap.after)
        note += " depois de " + displayDate(*gap.after);
    else if (gap.before)
        note += " antes de " + displayDate(*gap.before);
    return note;
}

// What a line says besides its figures: why a reduction is missing, since when a printer is
// silent.
std::string lineNote(const ReportLine& l) {
    // The kinds are tested before the reduction's own notes, and a gap first of all. A silent line
    // must carry a date, which is that of its last reduction.
    if (l.missing)
        return gapNote(*l.missing);
    if (l.silent)
        return "sem redução Z desde " + displayDate(*l.date);
    if (l.noneInRange)
        return "nenhuma redução Z na faixa";
    // A failure and a repeated day can both hold for one reduction, so they are joined by "; ".
    // With no failure, two reductions on the day and idReducao 7, the note is "2 reduções Z no
    // dia, usada a de menor idReducao (7)".
    std::string note = l.failure.value_or("");
    if (l.reductionsOfDay > 1)
        note += (note.empty() ? "" : "; ") + std::to_string(l.reductionsOfDay) +
                " reduções Z no dia, usada a de menor idReducao (" + std::to_string(l.idReducao) +
                ")";
    return note;
}

// Zero takes the plural, as in "0 dias".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The days are passed in because LineCounts knows nothing of the range. The first four figures are
// shown even at zero; gaps and silent printers are added only when there are some. The missing
// figure counts reductions, not gaps.
std::string countsText(const LineCounts& c, std::size_t days) {
    std::string out = counted(days, "dia", "dias") + ", " +
                      counted(c.printers, "impressora", "impressoras") + ", " +
                      counted(c.reductions, "redução", "reduções") + ", " +
                      std::to_string(c.differing) + " com diferença (ECF menos itens)";
    if (c.missing > 0)
        out += ", " + std::to_string(c.missing) + " faltando no banco de dados";
    if (c.silent > 0)
        out += ", " + std::to_string(c.silent) +
               (c.silent == 1 ? " impressora sem redução Z recente"
                              : " impressoras sem redução Z recente");
    return out;
}

namespace {

// The lines a run shows: all of them, or with --problems-only those that need a look.
std::vector<ReportLine> shownLines(const Options& options, const std::vector<ReportLine>& lines) {
    // Both ways return a copy in the original order, so the caller's lines stay whole for the
    // counts.
    if (!options.problemsOnly)
        return lines;
    std::vector<ReportLine> shown;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(shown),
                 [](const ReportLine& l) { return l.isProblem(); });
    return shown;
}

// "Reduções Z de 12/01/2017 a 13/01/2017, impressora SERIAL, IAT arredondamento (padrão)": the
// mode of the printers without one of their own, and why.
std::string reportTitle(const Options& options) {
    // Both ends of the range must be set by now, as they are dereferenced unchecked. The serial is
    // optional and its part drops out without one.
    return "Reduções Z de " + displayDate(*options.from) + " a " + displayDate(*options.to) +
           (options.serial ? ", impressora " + *options.serial : "") + ", IAT " +
           iatName(options.iatMode) + " (" + iatSourceShort(options.iatSource) + ")";
}

// A line taken in another mode than the run's, or for another reason.
bool ownMode(const Options& options, const ReportLine& l) {
    // The same mode reached from another source counts as well, since the source is shown beside
    // it. Gaps, silent printers and empty ranges are ruled out first, so they can't bring up the
    // IAT column.
    return l.isReduction() && (l.iatMode != options.iatMode || l.iatSource != options.iatSource);
}

// --- text -----------------------------------------------------------------------------------

class TextRenderer final : public ReportRenderer {
  public:
    using ReportRenderer::ReportRenderer;

    std::string head(std::size_t stores) override {
        std::string out = reportTitle(options_);
        // The number of stores is used only when stores have names; a single server's title ends
        // after the IAT mode.
        if (named_)
            out += ", " + std::to_string(stores) + (stores == 1 ? " loja" : " lojas");
        return out + "\n";
    }

    std::string end(const ChainCounts& counts) override {
        // A single server gets the counts alone. A chain's line starts with an empty line to set
        // it off from the last store, and adds the stores read and those that failed.
        if (!named_)
            return countsText(counts.lines, daysOf(options_)) + "\n";
        std::string out = "\n" + countsText(counts.lines, daysOf(options_)) + "; " +
                          std::to_string(counts.stores) +
                          (counts.stores == 1 ? " loja, " : " lojas, ") +
                          std::to_string(counts.failed) + " com erro\n";
        if (counts.interrupted)
            out += "Relatório interrompido (Ctrl+C): incompleto.\n";
        return out;
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        const std::string prefix = named_ ? store.store + ": " : "";
        // Each named store's block starts with an empty line. The store's name becomes a column
        // only for a chain, through the pointer that table() gets.
        std::string out = (named_ ? "\n" : "") + table(lines, nameOf(store));
        // The counts are taken from store.lines, not from the filtered lines, so the sentence
        // appears whatever --problems-only removed. A store with an error doesn't get it: its
        // reading did not finish, so an empty range is not established.
        if (!store.error && countsOf(store.lines).noneInRange)
            out += prefix + "Nenhuma redução Z de " + displayDate(*options_.from) + " a " +
                   displayDate(*options_.to) + ".\n";
        // One server's error goes to standard error alone.
        if (store.error && named_)
            out += failedStoreText(store) + "\n";
        return out;
    }

    // A null store leaves out the "Loja" column. Optional columns are decided before the rows are
    // built, and each row must then push a cell under the same condition, or its later cells move
    // under the wrong captions.
    std::string table(const std::vector<ReportLine>& lines, const std::string* store) const {
        std::vector<const ReportLine*> rows;
        // The rows point into lines, which outlives this call. Empty ranges are left out because
        // storeShown() tells them in a sentence.
        for (const ReportLine& l : lines) {
            if (!l.noneInRange)
                rows.push_back(&l);
        }
        // With no rows there is no table at all, rather than captions with nothing below them.
        if (rows.empty())
            return {};
        TextTable table;
        if (store)
            table.addColumn("Loja", TextTable::Align::Left);
        table.addColumn("Número de série", TextTable::Align::Left);
        table.addColumn("Data", TextTable::Align::Left);
        for (const PairInfo& pair : kPairs)
            table.addColumn(pair.caption, TextTable::Align::Decimal);
        table.addColumn("Situação", TextTable::Align::Left);
        // A printer's own IAT mode shows where it is not the run's, with why.
        const bool ownModes = std::any_of(
            rows.begin(), rows.end(), [&](const ReportLine* l) { return ownMode(options_, *l); });
        if (ownModes)
            table.addColumn("IAT", TextTable::Align::Left);
        // A line that is not a reduction brings up the notes column by itself, as its note is what
        // explains it; a reduction does so only when it has something to say.
        const bool anyNote = std::any_of(rows.begin(), rows.end(), [](const ReportLine* l) {
            return !l->isReduction() || !lineNote(*l).empty();
        });
        if (anyNote)
            table.addColumn("Observação", TextTable::Align::Left);
        for (const ReportLine* l : rows) {
            std::vector<std::string> cells;
            if (store)
                cells.push_back(*store);
            cells.push_back(l->serial);
            // A gap has no date of its own; its neighbours' dates are in the note. A silent
            // printer shows the date of its last reduction.
            cells.push_back(l->missing ? "" : displayDate(*l->date));
            // Only a reduction without a failure has its differences formatted as amounts; other
            // lines pass their strings through unchanged. Each line needs one entry per pair in
            // kPairs to stay under the captions.
            for (const std::string& difference : l->differences)
                cells.push_back(l->isReduction() && !l->failure ? amountText(difference)
                                                                : difference);
            cells.push_back(statusWords(l->status()));
            // The cell is left blank, not skipped, for printers that follow the run's mode.
            if (ownModes)
                cells.push_back(ownMode(options_, *l) ? std::string(iatName(l->iatMode)) + " (" +
                                                            iatSourceShort(l->iatSource) + ")"
                                                      : "");
            if (anyNote)
                cells.push_back(lineNote(*l));
            table.addRow(std::move(cells));
        }
        return table.render();
    }
};

// The counts of a run's summary under the names programs read, in the order they are shown.
std::vector<std::pair<std::string, std::size_t>> summaryCounts(const Options& options,
                                                               const ChainCounts& counts,
                                                               bool stores) {
    const LineCounts& c = counts.lines;
    // These names are also the keys of kCaptions in the workbook, where a name without a caption
    // is dropped without a word. A new count needs an entry in both places.
    std::vector<std::pair<std::string, std::size_t>> out{
        {"days", daysOf(options)},  {"printers", c.printers},         {"reductions", c.reductions},
        {"differing", c.differing}, {"missingReductions", c.missing}, {"stalePrinters", c.silent}};
    // Without store names the three store counts are absent, not zero, and the renderers that loop
    // over this list leave them out in turn.
    if (stores) {
        out.push_back({"stores", counts.stores});
        out.push_back({"storesFailed", counts.failed});
        out.push_back({"storesWithProblems", counts.withProblems});
    }
    return out;
}

// --- CSV ------------------------------------------------------------------------------------

class CsvRenderer final : public ReportRenderer {
  public:
    using ReportRenderer::ReportRenderer;

    std::string head(std::size_t) override {
        // This order is the contract for three kinds of rows: the lines, the failed stores and the
        // SUMMARY rows. Named stores give kPairCount + 8 columns, others one fewer, and each
        // builder must reach the same number.
        std::vector<std::string> heading;
        if (named_)
            heading.push_back("store");
        heading.push_back("serial");
        heading.push_back("date");
        // The amounts are each pair's difference, printer minus items.
        for (const PairInfo& pair : kPairs)
            heading.push_back(std::string(pair.ecfColumn) + "_difference");
        heading.push_back("status");
        heading.push_back("note");
        heading.push_back("iat");
        heading.push_back("iatSource");
        heading.push_back("count");
        return csvStart(options_) + csvLine(heading, options_.csvSeparator);
    }

    // With --problems-only, the whole run's summary, one count a line: status SUMMARY, the
    // count's name (as in JSON's "summary") in the note, its number in the last column; so that
    // a night with nothing to look at does not read as a night that read nothing.
    std::string end(const ChainCounts& counts) override {
        std::string out;
        if (!options_.problemsOnly)
            return out;
        // One row per count, in the order of summaryCounts().
        for (const auto& [name, n] : summaryCounts(options_, counts, named_)) {
            // Blank fields for store, serial and date, or for serial and date alone; the resize
            // below adds one blank for each pair. For a chain that is 3 + kPairCount, then status,
            // note, two IAT fields and the number: kPairCount + 8, as in the heading.
            std::vector<std::string> fields(named_ ? 3 : 2);
            fields.resize(fields.size() + kPairCount);
            fields.push_back("SUMMARY");
            fields.push_back(name);
            fields.resize(fields.size() + 2);  // iat, iatSource
            fields.push_back(std::to_string(n));
            out += csvLine(fields, options_.csvSeparator);
        }
        return out;
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        std::string out;
        for (const ReportLine& l : lines) {
            std::vector<std::string> fields;
            if (named_)
                fields.push_back(store.store);
            fields.push_back(l.serial);
            // An empty range is a row here too, unlike in the text table; neither it nor a gap has
            // a date to give.
            fields.push_back(l.missing || l.noneInRange ? "" : dateText(*l.date));
            // The differences go out as they are held, without the formatting the text table
            // applies, so that programs can read them.
            fields.insert(fields.end(), l.differences.begin(), l.differences.end());
            fields.push_back(l.status());
            fields.push_back(lineNote(l));
            fields.push_back(l.isReduction() ? iatName(l.iatMode) : "");
            fields.push_back(l.isReduction() ? iatSourceName(l.iatSource) : "");
            // The count column is filled only in SUMMARY rows, but it needs its blank field here
            // to keep the row as long as the heading.
            fields.push_back("");
            out += csvLine(fields, options_.csvSeparator);
        }
        // A store that failed is a line of its own; one server's error goes to standard error.
        if (store.error && named_) {
            // The two blanks are serial and date. After the status and the error in the note
            // column, three more blanks stand for iat, iatSource and count.
            std::vector<std::string> fields{store.store, "", ""};
            fields.resize(fields.size() + kPairCount);
            fields.push_back(store.status());
            fields.push_back(*store.error);
            fields.resize(fields.size() + 3);
            out += csvLine(fields, options_.csvSeparator);
        }
        return out;
    }
};

// --- JSON -----------------------------------------------------------------------------------

// The members "reductions", "missingReductions", "stalePrinters" and "noReductionInRange" of a
// report's or a store's object; each line names its store when stores have names.
Json linesJson(const std::vector<ReportLine>& lines, const std::string* store) {
    Json reductions = Json::array(), missing = Json::array(), silent = Json::array();
    // Empty ranges have no serial worth listing, so they become one flag instead of objects in an
    // array.
    bool noneInRange = false;
    // With a null store the object is returned unchanged; otherwise its members are merged into a
    // new object that has the store's name.
    const auto withStore = [store](Json object) {
        if (!store)
            return object;
        Json out{{"store", *store}};
        out.update(object);
        return out;
    };
    // An absent neighbour is written as null, so both keys are there for each gap.
    const auto date = [](const std::optional<CalendarDate>& d) {
        return d ? Json(dateText(*d)) : Json(nullptr);
    };
    for (const ReportLine& l : lines) {
        if (l.noneInRange) {
            noneInRange = true;
        } else if (l.missing) {
            missing.push_back(withStore({{"serial", l.serial},
                                         {"firstCrz", l.missing->firstCrz},
                                         {"lastCrz", l.missing->lastCrz},
                                         {"after", date(l.missing->after)},
                                         {"before", date(l.missing->before)},
                                         {"status", "MISSING"}}));
        } else if (l.silent) {
            silent.push_back(withStore(
                {{"serial", l.serial}, {"lastReduction", dateText(*l.date)}, {"status", "STALE"}}));
        } else {
            // The differences are keyed by the printer's column name, which lets a reader find a
            // pair without relying on its position.
            Json differences = Json::object();
            for (int k = 0; k < kPairCount; ++k)
                differences[kPairs[k].ecfColumn] = l.differences[k];
            Json reduction = withStore({{"serial", l.serial},
                                        {"date", dateText(*l.date)},
                                        {"differences", differences},
                                        {"status", l.status()},
                                        {"reductionsOfDay", l.reductionsOfDay},
                                        {"iat", iatName(l.iatMode)},
                                        {"iatSource", iatSourceName(l.iatSource)}});
            // "error" is present only when the reduction has a failure, so its absence means there
            // was none.
            if (l.failure)
                reduction["error"] = *l.failure;
            reductions.push_back(std::move(reduction));
        }
    }
    // The three arrays are written even when empty, so a reader can count on finding them.
    return {{"reductions", std::move(reductions)},
            {"missingReductions", std::move(missing)},
            {"stalePrinters", std::move(silent)},
            {"noReductionInRange", noneInRange}};
}

// One server's report is one document with the lines' members; a chain's has an array "stores"
// with an object for each store, written as each store is done.
class JsonRenderer final : public ReportRenderer {
  public:
    using ReportRenderer::ReportRenderer;

    std::string head(std::size_t) override {
        // The document is left open here: the stores follow as they are done, and end() closes it.
        // For a chain the array is open too, so until end() only elements may be written.
        std::string out = stream_.begin();
        out += stream_.member("command", "report");
        out += stream_.member("formatVersion", kJsonFormatVersion);
        out += stream_.member("from", dateText(*options_.from));
        out += stream_.member("to", dateText(*options_.to));
        out += stream_.member("serial", options_.serial ? Json(*options_.serial) : Json(nullptr));
        out += stream_.member("iat", iatName(options_.iatMode));
        out += stream_.member("iatSource", iatSourceName(options_.iatSource));
        out += stream_.member("problemsOnly", options_.problemsOnly);
        if (named_)
            out += stream_.beginArray("stores");
        return out;
    }

    std::string end(const ChainCounts& counts) override {
        std::string out;
        Json summary = Json::object();
        for (const auto& [name, n] : summaryCounts(options_, counts, named_)) summary[name] = n;
        // The array must be closed before any further member, as what follows belongs to the
        // document and not to the stores.
        if (named_) {
            out += stream_.endArray();
            out += stream_.member("interrupted", counts.interrupted);
        }
        out += stream_.member("summary", summary);
        // One server's error was kept by storeShown() until now, which puts it after the summary.
        if (error_)
            out += stream_.member("error", *error_);
        // The order of the tests matters: an interruption or a failed store makes the run ERROR
        // even when the lines read agree. Interruption is tested by itself because
        // ChainCounts::add() does not count an interrupted store as failed.
        const char* status = counts.interrupted || counts.failed > 0 ? "ERROR"
                             : counts.withProblems == 0              ? "OK"
                                                                     : "DIFF";
        out += stream_.member("status", status);
        return out + stream_.end();
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        if (!named_) {
            error_ = store.error;
            // The object needs a name to outlive the loop: items() gives a view into it, and a
            // temporary would be gone before the first pass.
            const Json members = linesJson(lines, nullptr);
            std::string out;
            for (const auto& [key, value] : members.items()) out += stream_.member(key, value);
            return out;
        }
        Json object{{"store", store.store}, {"status", store.status()}};
        // The store's object takes the same four members that a single server's document has at
        // its top level, and the lines inside repeat the store's name.
        object.update(linesJson(lines, &store.store));
        if (store.error)
            object["error"] = *store.error;
        return stream_.element(object);
    }

    // Shared by head(), storeShown() and end(), which together write a single document; one
    // instance can't serve two runs at once.
    JsonStream stream_;
    std::optional<std::string> error_;  // one server's, among the document's members
};

// --- the workbook ---------------------------------------------------------------------------

// One server's report is a sheet of its lines and a sheet of its counts; a chain's has a sheet for
// each store shown, in the file's order, and a summary sheet of the stores and the run's counts.
// The workbook is written to --output at the end.
class XlsxRenderer final : public ReportRenderer {
  public:
    // The book is given the output path directly, which is why openReportOutput() opens no file
    // for this format.
    XlsxRenderer(const Options& options, bool named)
        : ReportRenderer(options, named), book_(options.output) {}

    std::string head(std::size_t) override { return {}; }

    std::string end(const ChainCounts& counts) override {
        // The names found here are matched against kCaptions below. The captions' order sets the
        // order of the rows, and the store captions find no match in a single server's report.
        const std::vector<std::pair<std::string, std::size_t>> numbers =
            summaryCounts(options_, counts, named_);
        static const std::pair<const char*, const char*> kCaptions[] = {
            {"days", "Dias"},
            {"printers", "Impressoras"},
            {"reductions", "Reduções"},
            {"differing", "Com diferença (ECF menos itens)"},
            {"missingReductions", "Faltando no banco de dados"},
            {"stalePrinters", "Impressoras sem redução Z recente"},
            {"stores", "Lojas"},
            {"storesFailed", "Lojas com erro"},
            {"storesWithProblems", "Lojas a conferir"}};
        if (named_) {
            Sheet& stores = book_.addSheet(
                "Resumo", {"Loja", "Situação", "Impressoras", "Reduções", "Com diferença",
                           "Faltando", "Sem redução Z recente", "Erro"});
            // stores_ holds only the stores that were shown, so with --problems-only the agreeing
            // ones are not listed, while the run's counts further down include them. Each store's
            // figures come from its whole lines, not the filtered ones.
            for (const StoreLines& s : stores_) {
                const LineCounts c = countsOf(s.lines);
                stores.addRow({textCell(s.store), textCell(statusWords(s.status())),
                               wholeCell(static_cast<long long>(c.printers)),
                               wholeCell(static_cast<long long>(c.reductions)),
                               wholeCell(static_cast<long long>(c.differing)),
                               wholeCell(static_cast<long long>(c.missing)),
                               wholeCell(static_cast<long long>(c.silent)),
                               textCell(s.error.value_or(""))});
            }
            // An empty row separates the list of stores from the run's title and counts.
            stores.addTextRow({});
            stores.addTextRow({reportTitle(options_)});
            for (const auto& [key, caption] : kCaptions) {
                for (const auto& [name, n] : numbers) {
                    if (name == key)
                        stores.addRow({textCell(caption), wholeCell(static_cast<long long>(n))});
                }
            }
            if (counts.interrupted)
                stores.addTextRow({"Relatório interrompido (Ctrl+C): incompleto."});
        } else {
            // A single server has no list of stores, so the range, printer and mode become
            // captioned cells. Without a serial the printer reads "todas".
            NamedCells summary{{"De", dateCell(dateText(*options_.from))},
                               {"Até", dateCell(dateText(*options_.to))},
                               {"Impressora", textCell(options_.serial.value_or("todas"))},
                               {"IAT", textCell(iatName(options_.iatMode))}};
            for (const auto& [key, caption] : kCaptions) {
                for (const auto& [name, n] : numbers) {
                    if (name == key)
                        summary.push_back({caption, wholeCell(static_cast<long long>(n))});
                }
            }
            if (error_)
                summary.push_back({"Erro", textCell(*error_)});
            addSummarySheet(book_, summary);
        }
        // This comes last, after the summary has been added: the sheets are gathered over the
        // whole run and the file is finished only here.
        book_.close();
        return {};
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        // The store is copied because the summary sheet is built in end(), after the caller's
        // reference may be gone. For a single server only the error is needed then.
        if (named_)
            stores_.push_back(store);
        else
            error_ = store.error;
        std::vector<std::string> headings{"Número de série", "Data"};
        for (const PairInfo& pair : kPairs) headings.push_back(pair.caption);
        // The IAT and note columns are fixed here, unlike in the text table, so the sheets of a
        // chain have the same columns whatever their lines hold.
        headings.insert(headings.end(), {"Situação", "IAT", "Observação"});
        Sheet& sheet = book_.addSheet(named_ ? store.store : "Relatório", headings);
        for (const ReportLine& l : lines) {
            // Gaps and empty ranges get an empty cell for the date; a silent printer keeps that of
            // its last reduction.
            std::vector<Cell> cells{textCell(l.serial), l.missing || l.noneInRange
                                                            ? Cell{}
                                                            : dateCell(dateText(*l.date))};
            // Lines other than reductions still push an empty cell for each entry, which keeps the
            // status under its heading.
            for (const std::string& difference : l.differences) {
                cells.push_back(l.isReduction()
                                    ? amountCell(difference, differenceColour(difference))
                                    : Cell{});
            }
            cells.push_back(textCell(statusWords(l.status())));
            cells.push_back(l.isReduction() ? textCell(iatName(l.iatMode)) : Cell{});
            cells.push_back(textCell(lineNote(l)));
            sheet.addRow(cells);
        }
        // The error goes below the lines read before it, so a partly read store keeps them.
        if (store.error && named_)
            sheet.addTextRow({failedStoreText(store)});
        return {};
    }

    Workbook book_;
    std::vector<StoreLines> stores_;    // a chain's, as shown
    std::optional<std::string> error_;  // one server's
};

// --- the month page -------------------------------------------------------------------------

class HtmlRenderer final : public ReportRenderer {
  public:
    using ReportRenderer::ReportRenderer;

    std::string head(std::size_t) override {
        // Only a chain's page is built in pieces: start, rows for each store, end. For one server
        // htmlReport() gives the page in storeShown(), so head and end must add nothing.
        return named_
                   ? reports::htmlPageStart(*options_.from, *options_.to, iatName(options_.iatMode))
                   : std::string();
    }

    std::string end(const ChainCounts&) override {
        return named_ ? reports::htmlPageEnd() : std::string();
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        // The page's days show reductions and gaps.
        std::vector<ReportLine> days;
        // Silent printers and empty ranges are left out, as they have no place among the days.
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(days),
                     [](const ReportLine& l) { return l.isReduction() || l.missing; });
        const auto months = reports::printerMonths(days, *options_.from, *options_.to);
        if (!named_)
            return reports::htmlReport(*options_.from, *options_.to, iatName(options_.iatMode),
                                       months);
        return reports::htmlStoreRows(*options_.from, *options_.to, store.store, months,
                                      store.error);
    }
};

}  // namespace

// Printers are added up, not compared by serial, so one found in two stores counts twice. The
// noneInRange flag is not carried over, as it describes a single store.
void LineCounts::add(const LineCounts& c) {
    printers += c.printers;
    reductions += c.reductions;
    differing += c.differing;
    missing += c.missing;
    silent += c.silent;
}

LineCounts countsOf(const std::vector<ReportLine>& lines) {
    LineCounts c;
    // A set, because a printer has many lines but counts once. Printers with only gaps or a silent
    // line are counted too; the serial of an empty range is not.
    std::set<std::string> printers;
    for (const ReportLine& l : lines) {
        if (!l.noneInRange)
            printers.insert(l.serial);
        if (l.missing) {
            // Both ends belong to the gap, hence the + 1: CRZ 103 to 105 adds 3, and 103 alone
            // adds 1.
            c.missing += static_cast<std::size_t>(l.missing->lastCrz - l.missing->firstCrz + 1);
        } else if (l.silent) {
            ++c.silent;
        } else if (l.noneInRange) {
            c.noneInRange = true;
        } else {
            ++c.reductions;
            // The negated flag adds 1 for a reduction that disagrees and 0 for one that agrees.
            c.differing += !l.agrees;
        }
    }
    c.printers = printers.size();
    return c;
}

const char* StoreLines::status() const {
    // Interruption comes before the error, so a store that has both is reported as interrupted.
    // The lines decide only when neither is set.
    if (interrupted)
        return "INTERRUPTED";
    if (error)
        return "ERROR";
    return statusWord(!countsOf(lines).problems());
}

bool StoreLines::needsALook() const {
    // Interrupted and failed stores need a look as much as those with problems. The conversion to
    // std::string makes this compare the text; two char pointers would compare addresses.
    return std::string(status()) != "OK";
}

void ChainCounts::add(const StoreLines& store) {
    const LineCounts c = countsOf(store.lines);
    lines.add(c);
    ++stores;
    // An interrupted store is kept out of the failures even if it has an error. The conditions
    // here are bools added as 0 or 1.
    failed += store.error && !store.interrupted;
    // Problems are judged from the lines alone, so a store that failed before any line was read
    // raises failed but not withProblems.
    withProblems += c.problems();
    withDifferences += c.differences();
    silentOnly += c.problems() && !c.differences();
    // Once one store was interrupted, the whole run stays so, whatever is added later.
    interrupted = interrupted || store.interrupted;
}

std::string ReportRenderer::store(const StoreLines& store) {
    // A chain's store with nothing to look at is left out whole; one server's report keeps its
    // counts.
    if (named_ && options_.problemsOnly && !store.needsALook())
        return {};
    // The filtered lines are a temporary that ends with this call, so a renderer must not keep
    // pointers or references to them.
    return storeShown(store, shownLines(options_, store.lines));
}

std::unique_ptr<ReportRenderer> reportRenderer(const Options& options, bool stores) {
    switch (options.format) {
        case Format::Csv:
            return std::make_unique<CsvRenderer>(options, stores);
        case Format::Json:
            return std::make_unique<JsonRenderer>(options, stores);
        case Format::Html:
            return std::make_unique<HtmlRenderer>(options, stores);
        case Format::Xlsx:
            return std::make_unique<XlsxRenderer>(options, stores);
        // Text leaves the switch for the return below, which also gives any value not listed a
        // renderer.
        case Format::Text:
            break;
    }
    return std::make_unique<TextRenderer>(options, stores);
}

std::string failedStoreText(const StoreLines& store) {
    // The store must have an error, which is dereferenced unchecked. Lines already read tell a
    // store that broke off midway from one that gave nothing.
    return store.store + ": " +
           (store.lines.empty() ? "não foi lida: " : "não foi lida até o fim: ") + *store.error;
}

bool openReportOutput(const Options& options, std::optional<OutputFile>& file) {
    try {
        // The file stays unset without an output path, and for the workbook, which takes the path
        // itself. When opening fails, the result is what failedOutput() returns.
        if (!options.output.empty() && options.format != Format::Xlsx)
            file.emplace(options.output);
    } catch (const OutputError& e) {
        return failedOutput(e);
    }
    return true;
}

std::size_t daysOf(const Options& options) {
    // Both ends count: from 12/01 to 13/01 is 1 + 1 = 2 days. The range must not run backwards,
    // since a negative result would become a huge unsigned number.
    return static_cast<std::size_t>(options.to->daysSince(*options.from) + 1);
}

int reportStatus(bool problems, bool failed) {
    // The two outcomes are merged with a bitwise or, so one exit code can carry both. This relies
    // on kAgrees adding no bits of its own.
    return (problems ? kDiffers : kAgrees) | (failed ? kError : kAgrees);
}

CalendarDate silentBefore(const Options& options) {
    // Counted back from the end of the range, not from today: with the end on 13/01 and staleAfter
    // 3, the result is 10/01. The cast comes before the minus so that the negation is done on a
    // signed number.
    return options.to->daysAfter(-static_cast<int>(options.staleAfter));
}

void ProgressLine::show(const std::string& text) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are
    // 10. "ção" has 5 bytes but a width of 3; counting bytes would give the wrong padding for
    // accented text.
    const auto width = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    // The line is rewritten in place, so spaces must cover what a longer text left behind: after
    // 20 characters, a text of 15 gets 5 spaces.
    std::cerr << '\r' << text << std::string(shown_ > width ? shown_ - width : 0, ' ');
    // An empty text clears the line; the second return puts the cursor back at its start, so that
    // what is printed next begins there.
    if (text.empty())
        std::cerr << '\r';
    std::cerr << std::flush;
    // The width is kept without the padding, since the spaces leave nothing to cover next time.
    shown_ = width;
}

}  // namespace conferez::cli
