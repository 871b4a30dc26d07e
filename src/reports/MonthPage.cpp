/*
 * Turns Z reductions into a single HTML page with one row per printer, one column per day and a
 * colour for how each day stands. Reductions and CRZ gaps enter ReportLines, which keeps them in
 * printer and date order; printerMonths folds those lines into a map of days per printer; the html
 * functions then write strings from that map without touching the database. monthPage runs the
 * whole chain for one database. A caller with several stores must join the pieces in order:
 * htmlPageStart, htmlStoreRows for each store, htmlPageEnd. The status names from dayStatusLook
 * tie the cells, the legend and the style sheet together.
 */
#include "reports/MonthPage.h"

#include <algorithm>
#include <cstdio>

#include "passes/Reductions.h"
#include "reports/Texts.h"

namespace conferez::reports {

namespace {

// Covers both element text and quoted attributes, because the results go into either. Each
// character is replaced once as it is read, so the ampersand of an entity just written is not
// escaped again. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

using StatusLook = DayStatusLook;

StatusLook look(DayStatus status) {
    return dayStatusLook(status);
}

// The grid's columns have fixed widths, so that a cell's place is known and a narrow screen
// scrolls the grid sideways instead of squeezing its days; a month of 31 days fits a 1366 px
// screen with its margins. The title, subtitle and legend above it flow, each below the one
// before however they wrap, and the serial numbers stay at the left while the days scroll.
// On paper (A4 landscape), narrower columns: a month fits the page's width.
struct GridWidths {
    // Pixel widths of the serial column, of one day and of one of the three count columns.
    int serial, day, count;
};
constexpr GridWidths kScreenGrid{200, 28, 72}, kPaperGrid{150, 22, 56};

// The columns' widths, and the grid's for `days` days.
std::string gridStyle(const GridWidths& grid, std::size_t days) {
    // The table's layout is fixed, so its width must be the sum of its columns. For 31 days the
    // screen grid is 200 + 31 * 28 + 3 * 72 = 1284 px and the paper grid 150 + 31 * 22 + 3 * 56 =
    // 1000 px.
    const auto px = [](std::size_t n) { return std::to_string(n) + "px"; };
    return "table#month { width: " +
           px(grid.serial + days * static_cast<std::size_t>(grid.day) + 3 * grid.count) +
           "; }\nth.serial, td.serial { width: " + px(grid.serial) +
           "; }\nth.day, td.day { width: " + px(grid.day) +
           "; }\nth.count, td.count { width: " + px(grid.count) + "; }\n";
}

// The four status classes must match the names in dayStatusLook, and their colours repeat the
// backgrounds there, so a change to either belongs in both. The detail box has a higher z-index
// than the sticky serial column, so it opens above it, and "white-space: pre" keeps the line
// breaks that printerRows puts between the differences. Column widths are absent here:
// htmlPageStart appends them from gridStyle, the paper widths last so that they override the
// screen ones in print.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Tahoma, Arial, sans-serif; font-size: 13px; margin: 0;
       padding: 8px 12px 12px; color: #222; }
h1 { font-size: 17px; line-height: 24px; margin: 0 0 2px; }
p.subtitle { line-height: 18px; margin: 0; color: #555; }
table { margin-top: 14px; border-collapse: separate; border-spacing: 0; table-layout: fixed; }
th, td { box-sizing: border-box; border: 1px solid #bbb; text-align: center; padding: 0;
         overflow: visible; }
th { height: 22px; }
th.serial, td.serial { text-align: left; padding: 0 6px; font-family: monospace;
                       overflow: hidden; white-space: nowrap; position: sticky; left: 0;
                       z-index: 2; background: #fff; }
th.day { font-weight: normal; font-size: 11px; }
td.day { height: 26px; position: relative; cursor: default; }
th.count { font-size: 11px; line-height: 13px; }
.agrees { background: #a5d6a7; }
.differs { background: #ef9a9a; font-weight: bold; }
.missing-reduction { background: #ffcc80; font-weight: bold; }
.no-reduction { background: #eeeeee; }
td.day .detail { display: none; position: absolute; top: 26px; left: 0; z-index: 3;
                 background: #fffde7; border: 1px solid #999; padding: 4px 6px;
                 text-align: left; white-space: pre; font-weight: normal; }
td.day:hover .detail { display: block; }
ul.legend { list-style: none; padding: 0; margin: 8px 0 0; line-height: 18px; }
ul.legend li { display: inline-block; margin-right: 14px; white-space: nowrap; }
tr.store th { height: 24px; text-align: left; padding: 0 6px; background: #e3f2fd; }
td.failure { text-align: left; padding: 4px 6px; white-space: pre-wrap; background: #ffebee; }
ul.legend span { display: inline-block; width: 14px; height: 14px; vertical-align: middle;
                 border: 1px solid #bbb; margin-right: 4px; }
.print-only, tr.differences { display: none; }
td.differences { text-align: left; padding: 2px 6px 4px; }
td.differences ul { list-style: none; margin: 0; padding: 0; }
@media print {
  @page { size: A4 landscape; margin: 10mm; }
  body { padding: 0; font-size: 10px; }
  .screen-only, td.day .detail, td.day:hover .detail { display: none; }
  .print-only { display: inline; }
  tr.differences { display: table-row; }
  table { margin-top: 8px; }
  th.serial, td.serial { position: static; }
  td.day { height: 20px; }
  th.count, th.day { font-size: 9px; }
  th, td, ul.legend span { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr { break-inside: avoid; }
}
)";

std::string legend() {
    std::string out = "<ul class=\"legend\">";
    for (DayStatus s : {DayStatus::Agrees, DayStatus::Differs, DayStatus::MissingReduction,
                        DayStatus::NoReduction}) {
        const StatusLook l = look(s);
        out += "<li><span class=\"" + std::string(l.name) + "\"></span>" + l.words + "</li>";
    }
    return out + "</ul>\n";
}

}  // namespace

// The name is both a CSS class and the data-status value, so renaming one changes the style sheet
// and what programs read. NoReduction leaves the switch and shares the final return, which keeps a
// result for a value outside the enumeration.
DayStatusLook dayStatusLook(DayStatus status) {
    switch (status) {
        case DayStatus::Agrees:
            // A mark in every face the windows take (Tahoma has no check mark).
            return {"agrees", "confere", "√", 0xa5d6a7};
        case DayStatus::Differs:
            return {"differs", "diferença", "≠", 0xef9a9a};
        case DayStatus::MissingReduction:
            return {"missing-reduction", "redução Z faltando", "Z?", 0xffcc80};
        case DayStatus::NoReduction:
            break;
    }
    return {"no-reduction", "sem redução Z", "", 0xeeeeee};
}

namespace {

// Both ends are included, so equal dates give one day; a `to` before `from` gives an empty list.
std::vector<CalendarDate> daysOf(const CalendarDate& from, const CalendarDate& to) {
    std::vector<CalendarDate> days;
    for (CalendarDate d = from; d <= to; d = d.nextDay()) days.push_back(d);
    return days;
}

// "VB 0,03; Cancelamentos 0,03; ...": a day's five differences on one line.
std::string differencesLine(const DayCell& cell) {
    std::string line;
    for (int k = 0; k < kPairCount; ++k) {
        line += std::string(k == 0 ? "" : "; ") + kPairs[k].caption + " " +
                escaped(amountText(cell.differences[k]));
    }
    return line;
}

// Writes rows only; the table and its body must already be open. An empty store leaves out the
// data-store attribute, as htmlReport needs for a page of one database.
std::string printerRows(const std::vector<CalendarDate>& days,
                        const std::vector<PrinterMonth>& printers, const std::string& store) {
    std::string out;
    const std::string storeAttribute =
        store.empty() ? "" : " data-store=\"" + escaped(store) + "\"";
    for (const PrinterMonth& printer : printers) {
        int agreeing = 0, differing = 0;
        // On paper, where nothing hovers: each day with a difference and its five differences,
        // on a row under the printer's.
        std::string differences;
        out += "<tr" + storeAttribute + " data-serial=\"" + escaped(printer.serial) +
               "\"><td class=\"serial\">" + escaped(printer.serial) + "</td>";
        for (const auto& d : days) {
            const std::string iso = d.isoText();
            // The key must have the same form as the one printerMonths makes with dateText. A day
            // that is not found takes a default DayCell, whose status is NoReduction.
            const auto found = printer.days.find(iso);
            const DayCell cell = found == printer.days.end() ? DayCell{} : found->second;
            agreeing += cell.status == DayStatus::Agrees;
            differing += cell.status == DayStatus::Differs;
            const StatusLook l = look(cell.status);
            // This text goes as it is into both the title attribute and the hover box, so values
            // are escaped while it is built, not when it is written.
            std::string detail = displayDate(d) + ": " + l.words;
            // Only a day with a reduction has differences; for the other statuses the five
            // captions would stand with nothing after them.
            if (cell.status == DayStatus::Agrees || cell.status == DayStatus::Differs) {
                for (int k = 0; k < kPairCount; ++k) {
                    detail += std::string("\n") + kPairs[k].caption + ": " +
                              escaped(amountText(cell.differences[k]));
                }
            }
            out += "<td class=\"day " + std::string(l.name) + "\" data-date=\"" + iso +
                   "\" data-status=\"" + l.name + "\" title=\"" + detail + "\">" + l.symbol +
                   "<div class=\"detail\">" + detail + "</div></td>";
            if (cell.status == DayStatus::Differs)
                differences += "<li>" + displayDate(d) + ": " + differencesLine(cell) + "</li>";
        }
        // The third count comes from the CRZ numbers, not from the coloured cells, so it can
        // exceed the days marked as missing: a gap between reductions of two consecutive days
        // colours none.
        out += "<td class=\"count\">" + std::to_string(agreeing) + "</td><td class=\"count\">" +
               std::to_string(differing) + "</td><td class=\"count\">" +
               std::to_string(printer.missingReductions) + "</td></tr>\n";
        if (!differences.empty()) {
            // No data-serial: a program that reads the printers' rows finds each once.
            out += "<tr class=\"differences\"><td class=\"differences\" colspan=\"" +
                   std::to_string(days.size() + 4) + "\"><ul>" + differences + "</ul></td></tr>\n";
        }
    }
    return out;
}

}  // namespace

// Leaves the table body open for the rows, to be closed by htmlPageEnd. `from` must not be after
// `to`, since the title takes the first and last of the days and an empty list has neither.
std::string htmlPageStart(const CalendarDate& from, const CalendarDate& to,
                          const std::string& iat) {
    const auto days = daysOf(from, to);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Conferência das reduções Z de " +
        displayDate(days.front()) + " a " + displayDate(days.back()) + "</title>\n<style>" +
        kStyle + gridStyle(kScreenGrid, days.size()) + "@media print {\n" +
        gridStyle(kPaperGrid, days.size()) + "}\n</style>\n</head>\n<body>\n";
    out += "<header>\n<h1>Conferência das reduções Z de " + displayDate(days.front()) + " a " +
           displayDate(days.back()) + "</h1>\n";
    out += "<p class=\"subtitle\">IAT " + escaped(iat) +
           "; diferenças: ECF menos itens. <span class=\"screen-only\">Passe o mouse sobre um "
           "dia para ver as cinco diferenças.</span><span class=\"print-only\">Sob cada "
           "impressora, as cinco diferenças de cada dia com diferença.</span></p>\n";
    out += legend() + "</header>\n";

    out += "<table id=\"month\">\n<thead><tr><th class=\"serial\">Número de série</th>";
    for (const auto& d : days) {
        // Room for a two-digit day and the terminating zero.
        char day[4];
        std::snprintf(day, sizeof day, "%02d", d.day);
        out += "<th class=\"day\" title=\"" + displayDate(d) + "\">" + day + "</th>";
    }
    out +=
        "<th class=\"count\">Conferem</th><th class=\"count\">Diferem</th>"
        "<th class=\"count\">Reduções faltando</th></tr></thead>\n<tbody>\n";
    return out;
}

// The dates must be those given to htmlPageStart, or the cells would not fall under the day
// headings. Printers read before a failure are still shown, with the failure's row after them.
std::string htmlStoreRows(const CalendarDate& from, const CalendarDate& to,
                          const std::string& store, const std::vector<PrinterMonth>& printers,
                          const std::optional<std::string>& failure) {
    const auto days = daysOf(from, to);
    // The day columns plus the serial and three counts: 31 days span 35 columns.
    const std::string columns = std::to_string(days.size() + 4);
    std::string out = "<tr class=\"store\" data-store=\"" + escaped(store) + "\" data-status=\"" +
                      (failure ? "failed" : "read") + "\"><th class=\"store\" colspan=\"" +
                      columns + "\">Loja " + escaped(store) + "</th></tr>\n";
    out += printerRows(days, printers, store);
    if (failure) {
        out += "<tr class=\"failure\" data-store=\"" + escaped(store) +
               "\"><td class=\"failure\" colspan=\"" + columns + "\">" + escaped(*failure) +
               "</td></tr>\n";
    }
    return out;
}

std::string htmlPageEnd() {
    return "</tbody>\n</table>\n</body>\n</html>\n";
}

std::string htmlReport(const CalendarDate& from, const CalendarDate& to, const std::string& iat,
                       const std::vector<PrinterMonth>& printers) {
    return htmlPageStart(from, to, iat) + printerRows(daysOf(from, to), printers, "") +
           htmlPageEnd();
}

void ReportLines::addReduction(const ReportedReduction& reduction) {
    // A new serial marks where its lines begin, so that addGap searches this printer's lines and
    // not those of earlier ones. It relies on a printer's reductions arriving together.
    if (reduction.serial != printer_) {
        printer_ = reduction.serial;
        printerStart_ = lines_.size();
    }
    const IatChoice iat = iatOf_(reduction.serial);
    const IatMode iatMode = iat.mode;
    ReportLine line{reduction.serial, reduction.date, {}, reduction.agrees(iatMode), std::nullopt};
    line.iatMode = iatMode;
    line.iatSource = iat.source;
    line.reductionsOfDay = reduction.reductionsOfDay;
    line.idReducao = reduction.idReducao;
    if (reduction.failedIn(iatMode)) {
        // The first failure text belongs to rounding, the second to the other IAT mode.
        std::string why = reduction.failures[iatMode == IatMode::Rounding ? 0 : 1];
        std::replace(why.begin(), why.end(), '\r', ' ');
        line.failure = std::string("os itens do dia não puderam ser somados em ") +
                       iatName(iatMode) + " (" + why + ")";
        // Leaves before the pairs are read, so the differences of a failed reduction stay empty.
        lines_.push_back(std::move(line));
        return;
    }
    const auto pairs = reduction.pairs(iatMode);
    for (int p = 0; p < kPairCount; ++p) line.differences[p] = pairs[p].difference.text();
    lines_.push_back(std::move(line));
}

void ReportLines::addGap(const MissingReductions& gap) {
    // A gap can arrive after the reduction that follows it, so its place is searched for. With
    // lines of the 3rd and the 8th and a gap whose `before` is the 8th, it lands between them. Gap
    // lines are skipped, so two gaps before the same reduction keep their order of arrival.
    // Without a `before` it goes last. The start of the search moves only in addReduction, so a
    // reduction of the gap's printer must have been added first.
    auto at = lines_.end();
    if (gap.before) {
        at = std::find_if(lines_.begin() + static_cast<std::ptrdiff_t>(printerStart_), lines_.end(),
                          [&](const ReportLine& l) { return !l.missing && l.date >= *gap.before; });
    }
    lines_.insert(at, ReportLine{gap.serial, gap.before, {}, false, gap});
}

// Appended where it stands, so call it once the reductions and gaps are in.
void ReportLines::addSilent(const SilentPrinter& printer) {
    ReportLine line{printer.serial, printer.lastReduction, {}, false, std::nullopt};
    line.silent = true;
    lines_.push_back(std::move(line));
}

void ReportLines::end() {
    // Gaps and silent printers do not count as reductions, so a range holding only those gets the
    // note too, as does an empty list. The note is no reduction either: a second call would add
    // another.
    if (std::none_of(lines_.begin(), lines_.end(),
                     [](const ReportLine& l) { return l.isReduction(); })) {
        ReportLine line;
        line.noneInRange = true;
        lines_.push_back(std::move(line));
    }
}

// Lines of one printer must be adjacent, because a change of serial starts a new entry. Each line
// that is not a gap must have a date, which is read unchecked; the note added by
// ReportLines::end() has none.
std::vector<PrinterMonth> printerMonths(const std::vector<ReportLine>& lines,
                                        const CalendarDate& from, const CalendarDate& to) {
    std::vector<PrinterMonth> printers;
    for (const ReportLine& l : lines) {
        if (printers.empty() || printers.back().serial != l.serial)
            printers.push_back({l.serial, {}, 0});
        PrinterMonth& printer = printers.back();
        if (!l.missing) {
            // When a printer has several lines for one day, the last one replaces the others.
            printer.days[dateText(*l.date)] = {l.agrees ? DayStatus::Agrees : DayStatus::Differs,
                                               l.differences};
            continue;
        }
        // Both ends of the CRZ range are missing, hence the 1: from 101 to 103 there are three.
        printer.missingReductions += static_cast<int>(l.missing->lastCrz - l.missing->firstCrz + 1);
    }
    // A second pass, when every day with a reduction is already in the map. A gap with an unknown
    // neighbour has no days to mark, though it was counted above.
    for (const ReportLine& l : lines) {
        if (!l.missing || !l.missing->after || !l.missing->before)
            continue;
        PrinterMonth& printer =
            *std::find_if(printers.begin(), printers.end(),
                          [&](const PrinterMonth& p) { return p.serial == l.serial; });
        // Only the page's own days: the neighbours of a gap may lie years apart (a reduction
        // dated 0001-01-01 before a counter gap).
        const CalendarDate end = std::min(*l.missing->before, to.nextDay());
        // Neighbours on the 3rd and the 7th mark the 4th, 5th and 6th; on a page that starts on
        // the 5th, only the 5th and 6th. Neighbours on the same or consecutive days mark none.
        // try_emplace leaves a day that already has a reduction as it is.
        for (CalendarDate day = std::max(l.missing->after->nextDay(), from); day < end;
             day = day.nextDay()) {
            printer.days.try_emplace(dateText(day), DayCell{DayStatus::MissingReduction, {}});
        }
    }
    return printers;
}

std::string monthPage(WindowPort& window, DatabaseObjects& db, const CalendarDate& from,
                      const CalendarDate& to, IatMode iatMode) {
    const std::vector<ReductionKey> keys = listReductions(window, db, std::nullopt, from, to);
    // One IAT mode for all printers. end() is not called here, as its note has no date for
    // printerMonths to read; with no lines gathered, the page has its headings and no printer
    // rows.
    ReportLines lines(iatMode);
    runBatchedReport(
        db, keys, [&](const ReportedReduction& r) { lines.addReduction(r); },
        [&](const MissingReductions& gap) { lines.addGap(gap); });
    return htmlReport(from, to, iatName(iatMode), printerMonths(lines.lines(), from, to));
}

}  // namespace conferez::reports
