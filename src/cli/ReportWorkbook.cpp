/*
 * Builds the .xlsx form of a report, gathering cells in one Workbook instead of producing text. A
 * store that is shown reaches storeShown, which adds its sheet and keeps what the summary will
 * need: a row for a chain's store, the error for one server. end then writes the summary from what
 * was kept and closes the book, so it has to come after the last store. The stores and lines that
 * are left out of the sheets still weigh in the counts passed to end.
 */
#include "cli/ReportFormats.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Output.h"
#include "cli/Workbook.h"

namespace conferez::cli {

using reports::ReportLine;

namespace {

// One server's report is a sheet of its lines and a sheet of its counts; a chain's has a sheet for
// each store shown, in the file's order, and a summary sheet of the stores and the run's counts.
// The workbook is written to --output at the end.
class XlsxRenderer final : public ReportRenderer {
  public:
    XlsxRenderer(const Options& options, bool named)
        : ReportRenderer(options, named), book_(options.output) {}

    // The caller puts the returned text on its output stream, so the three pieces return empty
    // strings and the workbook goes out through book_ alone.
    std::string head(std::size_t) override { return {}; }

    std::string end(const ChainCounts& counts) override {
        const std::vector<std::pair<std::string, std::size_t>> numbers =
            summaryCounts(options_, counts, named_);
        // The keys must be spelt as summaryCounts names them: a count whose name is not here gets
        // no row, and a caption without a count is passed over.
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
        // The run's counts under their captions, in the captions' order.
        NamedCells counted;
        for (const auto& [key, caption] : kCaptions) {
            for (const auto& [name, n] : numbers) {
                if (name == key)
                    counted.push_back({caption, wholeCell(static_cast<long long>(n))});
            }
        }
        // A chain's summary can only be made now, since storeRows_ fills as the stores are shown;
        // its sheet is added after theirs.
        if (named_) {
            Sheet& stores = book_.addSheet(
                "Resumo", {"Loja", "Situação", "Impressoras", "Reduções", "Com diferença",
                           "Faltando", "Sem redução Z recente", "Erro"});
            for (const std::vector<Cell>& row : storeRows_) stores.addRow(row);
            stores.addTextRow({});
            stores.addTextRow({reportTitle(options_)});
            for (const auto& [caption, cell] : counted) stores.addRow({textCell(caption), cell});
            if (counts.interrupted)
                stores.addTextRow({"Relatório interrompido (Ctrl+C): incompleto."});
        } else {
            // The IAT mode here is the one of the options; each reduction's own mode stands in its
            // line of the other sheet.
            NamedCells summary{{"De", dateCell(dateText(*options_.from))},
                               {"Até", dateCell(dateText(*options_.to))},
                               {"Impressora", textCell(options_.serial.value_or("todas"))},
                               {"IAT", textCell(iatName(options_.iatMode))}};
            summary.insert(summary.end(), counted.begin(), counted.end());
            if (error_)
                summary.push_back({"Erro", textCell(*error_)});
            addSummarySheet(book_, summary);
        }
        book_.close();
        return {};
    }

  private:
    std::string storeShown(const StoreLines& store, const std::vector<ReportLine>& lines) override {
        if (named_)
            storeRows_.push_back(storeRow(store));
        else
            error_ = store.error;
        // Two columns, one for each pair, then three: the cells of a line below are pushed in this
        // same order.
        std::vector<std::string> headings{"Número de série", "Data"};
        for (const PairInfo& pair : kPairs) headings.push_back(pair.caption);
        headings.insert(headings.end(), {"Situação", "IAT", "Observação"});
        Sheet& sheet = book_.addSheet(named_ ? store.store : "Relatório", headings);
        for (const ReportLine& l : lines) {
            std::vector<Cell> cells{textCell(l.serial), l.missing || l.noneInRange
                                                            ? Cell{}
                                                            : dateCell(dateText(*l.date))};
            // The columns after these stay under their headings only while a line has as many
            // differences as kPairs has pairs; a line that is no reduction fills them with empty
            // cells.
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
        // A store can fail after some lines were read, so the reason follows them; one server's
        // goes to the summary as "Erro".
        if (store.error && named_)
            sheet.addTextRow({failedStoreText(store)});
        return {};
    }

    // A chain's store as a row of the summary sheet: its name, status, counts and error.
    static std::vector<Cell> storeRow(const StoreLines& s) {
        // Counted from the store's whole lines, not the shown ones, so a row can count more
        // reductions than its sheet lists.
        const LineCounts c = countsOf(s.lines);
        return {textCell(s.store),
                textCell(statusWords(s.status())),
                wholeCell(static_cast<long long>(c.printers)),
                wholeCell(static_cast<long long>(c.reductions)),
                wholeCell(static_cast<long long>(c.differing)),
                wholeCell(static_cast<long long>(c.missing)),
                wholeCell(static_cast<long long>(c.silent)),
                textCell(s.error.value_or(""))};
    }

    Workbook book_;
    std::vector<std::vector<Cell>> storeRows_;  // a chain's stores, as shown
    std::optional<std::string> error_;          // one server's
};

}  // namespace

// The renderer keeps a reference to `options`, which must outlive it.
std::unique_ptr<ReportRenderer> workbookRenderer(const Options& options, bool stores) {
    return std::make_unique<XlsxRenderer>(options, stores);
}

}  // namespace conferez::cli
