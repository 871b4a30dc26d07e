/*
 * Explains why one printer's totals for one day differ, by listing the coupons, the suspect items
 * and the movements left out of the totals. execute asks the session for a single Explanation and
 * hands it to emit with four renderers, which write it as text, CSV, JSON or a workbook. The
 * totals under both IAT modes recur in all of them, so small helpers produce their headings and
 * their cells in one shared order, mode by mode. The exit status comes from the verification
 * inside the Explanation, after the report is out.
 */
#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "reports/DetailsTable.h"

namespace conferez::cli {

namespace {

// Both values are dereferenced later without a test, for instance in renderJson, so the entry's
// requireComplete check has to refuse a command line that lacks either.
void addOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date,
            "a data do movimento, AAAA-MM-DD ou DD/MM/AAAA (obrigatória)");
}

// The reasons of an item for a program; a person reads them as the windows show them.
struct Reason {
    // Tested against the mask in an item's reasons, so several may apply to one item.
    ItemReason bit;
    // Written to both CSV and JSON; renaming one breaks the programs that read them.
    const char* key;
};
// The order here is the order of the keys in the output. A bit without a row is dropped silently
// from CSV and JSON, so a new reason needs one.
constexpr Reason kReasons[] = {
    {kModesDiffer, "modesDiffer"},
    {kNullAmount, "nullAmount"},
    {kCancelledItemInSale, "cancelledItemInSale"},
    {kCouponNotASale, "couponNotASale"},
};

using reports::numberText;

std::string reasonWords(unsigned reasons) {
    return reports::reasonText(reasons);
}

// A mask with kNullAmount and kCouponNotASale gives ["nullAmount", "couponNotASale"]; a mask of 0
// gives an empty array, not null.
Json reasonKeys(unsigned reasons) {
    Json out = Json::array();
    for (const Reason& r : kReasons) {
        if (reasons & r.bit)
            out.push_back(r.key);
    }
    return out;
}

Json totalsJson(const Totals& totals) {
    Json out = Json::object();
    // Amounts are matched to their names by index alone, so Totals and kPairs must keep the same
    // order.
    for (int k = 0; k < kPairCount; ++k) out[kPairs[k].ecfColumn] = totals[k].text();
    return out;
}

// The headings of the five totals under both modes: VB ... Líquido, each with the mode's short
// name, rounding's first; the text's columns and the workbook's.
std::vector<std::string> totalsCaptions() {
    std::vector<std::string> out;
    // Modes run in the outer loop and totals in the inner one. Both addTotalsCells overloads walk
    // in the same way; changing one without the others would put amounts under the wrong headings.
    for (IatMode mode : kIatModes) {
        for (const PairInfo& pair : kPairs)
            out.push_back(std::string(pair.caption) + " " + iatAbbreviation(mode));
    }
    return out;
}

void addTotalsColumns(TextTable& table) {
    for (const std::string& caption : totalsCaptions())
        table.addColumn(caption, TextTable::Align::Decimal);
}

// Appends to the cells already there, so the columns that come before the totals must have been
// filled first, in the order of their headings.
void addTotalsCells(std::vector<std::string>& cells, const BothModes& totals) {
    for (IatMode mode : kIatModes) {
        for (const Currency& amount : totals.mode(mode)) cells.push_back(amountText(amount));
    }
}

// The CSV's counterpart of totalsCaptions: the same order, but built from the column name and the
// mode's full name, joined by an underscore, instead of the caption a person reads.
std::vector<std::string> totalsHeadings() {
    std::vector<std::string> out;
    for (IatMode mode : kIatModes) {
        for (const PairInfo& pair : kPairs)
            out.push_back(std::string(pair.ecfColumn) + "_" + iatName(mode));
    }
    return out;
}

// A number as the database sends it ("0.5350"), with the decimal comma a person reads.
std::string withComma(std::string number) {
    // Only the point changes, so the digits stay as the database sent them: "0.5350" becomes
    // "0,5350", where numberText would give "0,535". An empty text stays empty.
    std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

// The coupons keep the order in which the session delivered them; nothing is sorted here. Without
// coupons the table is its heading line alone, unlike the two lists below, which say "(nenhum)".
std::string couponsText(const std::vector<CouponLine>& lines) {
    TextTable coupons;
    coupons.addColumn("CCF", TextTable::Align::Right);
    coupons.addColumn("COO", TextTable::Align::Right);
    coupons.addColumn("stMov", TextTable::Align::Left);
    coupons.addColumn("Itens", TextTable::Align::Right);
    addTotalsColumns(coupons);
    for (const CouponLine& c : lines) {
        std::vector<std::string> cells{std::to_string(c.ccf), std::to_string(c.coo), c.stMov,
                                       std::to_string(c.itemCount)};
        addTotalsCells(cells, c.totals);
        coupons.addRow(std::move(cells));
    }
    return coupons.render("  ");
}

std::string itemsText(const std::vector<ItemLine>& lines) {
    if (lines.empty())
        return "  (nenhum)\n";
    TextTable items;
    for (const char* heading : {"CCF", "COO", "idItem"})
        items.addColumn(heading, TextTable::Align::Right);
    items.addColumn("stMov", TextTable::Align::Left);
    items.addColumn("cancelado", TextTable::Align::Left);
    for (const char* heading : {"qtde", "valUn", "valAcrecimo", "valDesconto"})
        items.addColumn(heading, TextTable::Align::Decimal);
    items.addColumn("Motivo", TextTable::Align::Left);
    addTotalsColumns(items);
    // The quantity keeps all the decimals it came with, while the three amounts also pass through
    // amountText. The ten cells here must match the headings added above one by one, because
    // TextTable pairs them by position.
    for (const ItemLine& i : lines) {
        std::vector<std::string> cells{std::to_string(i.ccf),
                                       std::to_string(i.coo),
                                       i.idItem,
                                       i.stMov,
                                       i.cancelado,
                                       withComma(i.qtde),
                                       amountText(withComma(i.valUn)),
                                       amountText(withComma(i.valAcrecimo)),
                                       amountText(withComma(i.valDesconto)),
                                       reasonWords(i.reasons)};
        addTotalsCells(cells, i.amounts);
        items.addRow(std::move(cells));
    }
    return items.render("  ");
}

// COO comes before CCF here, the reverse of the other two tables, since these movements are picked
// by their COO range; the cells below follow the same order.
std::string leftOutText(const std::vector<LeftOutMovement>& lines) {
    if (lines.empty())
        return "  (nenhum)\n";
    TextTable left;
    for (const char* heading : {"COO", "CCF", "idMovimentacao"})
        left.addColumn(heading, TextTable::Align::Right);
    left.addColumn("stMov", TextTable::Align::Left);
    left.addColumn("tpNota", TextTable::Align::Left);
    for (const LeftOutMovement& m : lines) {
        left.addRow(
            {std::to_string(m.coo), std::to_string(m.ccf), m.idMovimentacao, m.stMov, m.tpNota});
    }
    return left.render("  ");
}

std::string renderText(const Options& options, const Explanation& e) {
    std::string out = subjectLine(options) + passText(e.verification, "");
    // Without a reduction the three lists are left out altogether, so that an empty one is not
    // read as a finding. The verification and the status are still printed.
    if (e.verification.reductionFound) {
        out += "Cupons em ordem de CCF (totais em arredondamento e em truncamento):\n" +
               couponsText(e.coupons);
        out += "Itens que podem explicar uma diferença:\n" + itemsText(e.items);
        out += "Movimentos na faixa de COO que nenhum total conta:\n" + leftOutText(e.leftOut);
    }
    return out + "Situação: " + statusWords(runStatusWord(e.verification)) + "\n";
}

// One heading serves three kinds of line, told apart by the first column: 14 descriptive cells,
// then the totals under both modes. Neither the verification nor its status is written here; a
// program reading CSV learns the result from the exit status.
std::string renderCsv(const Options& options, const Explanation& e) {
    const char separator = options.csvSeparator;
    std::vector<std::string> heading{
        "kind",           "ccf",       "coo",  "stMov", "tpNota",      "items",       "idItem",
        "idMovimentacao", "cancelado", "qtde", "valUn", "valAcrecimo", "valDesconto", "reasons"};
    const std::vector<std::string> totals = totalsHeadings();
    heading.insert(heading.end(), totals.begin(), totals.end());
    std::string out = csvLine(heading, separator);
    // Completes a line with its amounts. A null pointer gives empty cells in their place, so a
    // movement that has no totals still fills every column. The fields passed in must be exactly
    // 14, or the amounts shift under the wrong headings.
    const auto amounts = [separator](std::vector<std::string> fields, const BothModes* values) {
        for (IatMode mode : kIatModes) {
            for (int k = 0; k < kPairCount; ++k)
                fields.push_back(values ? values->mode(mode)[k].text() : "");
        }
        return csvLine(fields, separator);
    };
    for (const CouponLine& c : e.coupons) {
        out += amounts({"coupon", std::to_string(c.ccf), std::to_string(c.coo), c.stMov, "",
                        std::to_string(c.itemCount), "", c.idMovimentacao, "", "", "", "", "", ""},
                       &c.totals);
    }
    for (const ItemLine& i : e.items) {
        // The keys share one cell, separated by a blank, as in "nullAmount couponNotASale"; an
        // item without a known reason leaves it empty.
        std::string keys;
        for (const auto& key : reasonKeys(i.reasons))
            keys += (keys.empty() ? "" : " ") + key.get<std::string>();
        out += amounts(
            {"item", std::to_string(i.ccf), std::to_string(i.coo), i.stMov, "", "", i.idItem,
             i.idMovimentacao, i.cancelado, numberText(i.qtde), numberText(i.valUn),
             numberText(i.valAcrecimo), numberText(i.valDesconto), keys},
            &i.amounts);
    }
    for (const LeftOutMovement& m : e.leftOut) {
        out += amounts({"left-out", std::to_string(m.ccf), std::to_string(m.coo), m.stMov, m.tpNota,
                        "", "", m.idMovimentacao, "", "", "", "", "", ""},
                       nullptr);
    }
    return out;
}

// An item's column as programs read every amount: "0,535"; null for a null.
Json numberJson(const std::string& databaseNumber) {
    // A null column arrives as an empty text, and JSON can tell it from zero; in the CSV it
    // remains a matter of what numberText returns.
    return databaseNumber.empty() ? Json(nullptr) : Json(numberText(databaseNumber));
}

// The modes are keys here and not a suffix of the column name as in the CSV, so a total is found
// by mode first and by column second.
Json modesJson(const BothModes& totals) {
    return {{iatName(IatMode::Rounding), totalsJson(totals.rounding)},
            {iatName(IatMode::Truncation), totalsJson(totals.truncation)}};
}

// The three lists are written even when no reduction was found, so a reader can count on the keys
// and should look at the status to know whether they mean anything.
std::string renderJson(const Options& options, const Explanation& e) {
    Json coupons = Json::array();
    for (const CouponLine& c : e.coupons) {
        coupons.push_back({{"ccf", c.ccf},
                           {"coo", c.coo},
                           {"idMovimentacao", c.idMovimentacao},
                           {"stMov", c.stMov},
                           {"items", c.itemCount},
                           {"totals", modesJson(c.totals)}});
    }
    Json items = Json::array();
    for (const ItemLine& i : e.items) {
        items.push_back({{"ccf", i.ccf},
                         {"coo", i.coo},
                         {"idItem", i.idItem},
                         {"idMovimentacao", i.idMovimentacao},
                         {"stMov", i.stMov},
                         {"cancelado", i.cancelado},
                         {"qtde", numberJson(i.qtde)},
                         {"valUn", numberJson(i.valUn)},
                         {"valAcrecimo", numberJson(i.valAcrecimo)},
                         {"valDesconto", numberJson(i.valDesconto)},
                         {"reasons", reasonKeys(i.reasons)},
                         {"amounts", modesJson(i.amounts)}});
    }
    Json leftOut = Json::array();
    for (const LeftOutMovement& m : e.leftOut) {
        leftOut.push_back({{"coo", m.coo},
                           {"ccf", m.ccf},
                           {"idMovimentacao", m.idMovimentacao},
                           {"stMov", m.stMov},
                           {"tpNota", m.tpNota}});
    }
    return jsonDocument({{"command", "explain"},
                         {"formatVersion", kJsonFormatVersion},
                         {"serial", *options.serial},
                         {"date", dateText(*options.date)},
                         {"iat", iatName(options.iatMode)},
                         {"iatSource", iatSourceName(options.iatSource)},
                         {"verification", passJson(e.verification)},
                         {"coupons", coupons},
                         {"items", items},
                         {"leftOut", leftOut},
                         {"status", runStatusWord(e.verification)}});
}

// The workbook's version of the text overload: it passes the plain amount to amountCell instead of
// a text laid out for a person, in the same order of modes and totals.
void addTotalsCells(std::vector<Cell>& cells, const BothModes& totals) {
    for (IatMode mode : kIatModes) {
        for (const Currency& amount : totals.mode(mode)) cells.push_back(amountCell(amount.text()));
    }
}

// Puts the totals' headings after a sheet's own, which is where addTotalsCells appends the
// amounts.
std::vector<std::string> withTotals(std::vector<std::string> headings) {
    const std::vector<std::string> totals = totalsCaptions();
    headings.insert(headings.end(), totals.begin(), totals.end());
    return headings;
}

// The sheets are created whether or not they get rows, so a workbook has the same layout when no
// reduction was found. Unlike the text it then shows empty sheets, and the summary's status tells
// why.
void renderXlsx(Workbook& book, const Options& options, const Explanation& e) {
    addPairsSheet(book, "Totais", e.verification);
    Sheet& coupons = book.addSheet("Cupons", withTotals({"CCF", "COO", "stMov", "Itens"}));
    for (const CouponLine& c : e.coupons) {
        std::vector<Cell> cells{wholeCell(c.ccf), wholeCell(c.coo), textCell(c.stMov),
                                wholeCell(c.itemCount)};
        addTotalsCells(cells, c.totals);
        coupons.addRow(cells);
    }
    Sheet& items =
        book.addSheet("Itens", withTotals({"CCF", "COO", "idItem", "stMov", "cancelado", "qtde",
                                           "valUn", "valAcrecimo", "valDesconto", "Motivo"}));
    // The numbers go through numberText before they become cells, not through withComma as in the
    // text. The quantity gets a numberCell and the prices an amountCell, so the two kinds can be
    // shown differently.
    for (const ItemLine& i : e.items) {
        std::vector<Cell> cells{wholeCell(i.ccf),
                                wholeCell(i.coo),
                                wholeCell(i.idItem),
                                textCell(i.stMov),
                                textCell(i.cancelado),
                                numberCell(numberText(i.qtde)),
                                amountCell(numberText(i.valUn)),
                                amountCell(numberText(i.valAcrecimo)),
                                amountCell(numberText(i.valDesconto)),
                                textCell(reasonWords(i.reasons))};
        addTotalsCells(cells, i.amounts);
        items.addRow(cells);
    }
    Sheet& left =
        book.addSheet("Fora dos totais", {"COO", "CCF", "idMovimentacao", "stMov", "tpNota"});
    for (const LeftOutMovement& m : e.leftOut) {
        left.addRow({wholeCell(m.coo), wholeCell(m.ccf), wholeCell(m.idMovimentacao),
                     textCell(m.stMov), textCell(m.tpNota)});
    }
    // The summary starts with what was asked, then gives the status, then the figures of the pass;
    // it is added after the detail sheets.
    NamedCells summary = subjectCells(options);
    summary.push_back({"Situação", textCell(statusWords(runStatusWord(e.verification)))});
    addPassCells(summary, e.verification);
    addSummarySheet(book, summary);
}

int execute(Session& session, const Options& options) {
    Explanation explanation;
    // Anything thrown while explaining ends the command before a report is begun. currentErrorText
    // takes no argument, so it has to be called here, while the exception is still being handled.
    try {
        explanation = session.explain();
    } catch (...) {
        return fail(currentErrorText());
    }
    // The renderers are given in the order text, CSV, JSON, workbook, the same as in correctRange;
    // emit tells them apart by position.
    if (!emit(options, {renderText, renderCsv, renderJson, renderXlsx}, options, explanation))
        return kError;
    // Comes after the output, so the report is written even for a day without a reduction. It must
    // also come before agrees() is asked, since without a reduction there is nothing to compare
    // and the exit status has to say so.
    if (!explanation.verification.reductionFound) {
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    return explanation.verification.agrees() ? kAgrees : kDiffers;
}

}  // namespace

// The entry ties the functions above to the command's name. takesXlsx must stay in step with the
// workbook renderer that execute passes to emit, and the description with the lists that the
// renderers write.
const CommandEntry kExplainCommand{
    .name = "explain",
    .arguments = "SERIAL --date DATA",
    .summary = "por que os totais de uma impressora num dia diferem",
    .description =
        "Confere e lista cada cupom da redução em ordem de CCF com o número de itens e os\n"
        "cinco totais nos dois modos de IAT, os itens que podem explicar uma diferença (os\n"
        "dois modos diferem, valor nulo, item cancelado numa venda, cupom que não é venda) e\n"
        "os movimentos da impressora na faixa de COO que nenhum total conta.\n",
    .addOptions = addOptions,
    .requireComplete = requireSerialAndDate,
    .run = execute,
    .runLocal = nullptr,
    .takesXlsx = true,
};

}  // namespace conferez::cli
