#pragma once

#include <string>
#include <utility>
#include <vector>

#include "passes/CalendarDate.h"
#include "passes/IatMode.h"
#include "reports/MonthPage.h"

namespace conferez::form {

// One printer's row of the month view: a cell per day of the month and the row's counts.
struct MonthRow {
    std::string serial;
    IatMode iatMode = IatMode::Rounding;     // the mode its days were judged in
    IatSource iatSource = IatSource::Given;  // and why
    std::vector<reports::DayCell> days;      // the month's first day first
    int agreeing = 0;
    int differing = 0;
    int missingReductions = 0;  // the printer's CRZ gaps, whether or not a day shows them
};

// The month as the window draws it: printers down, days across, no toolkit in it.
struct MonthView {
    int year = 0;
    int month = 0;
    std::string title;                    // "Janeiro de 2017"
    IatMode iatMode = IatMode::Rounding;  // the form's mode, for the printers without one kept
    std::vector<MonthRow> rows;
    std::vector<reports::PrinterMonth> printers;  // as read: what the month page shows

    CalendarDate day(int dayOfMonth) const { return {year, month, dayOfMonth}; }
    int dayCount() const;
};

// A cell's hint: the day, its status in words and, for a reduction, its five differences.
std::string dayHint(const MonthView& view, const MonthRow& row, int dayOfMonth);
// A printer's hint: the IAT mode its days were judged in, and why.
std::string printerHint(const MonthRow& row);

// Why a mode given for the run is the form's: the operator set the IAT option.
inline constexpr const char* kIatChosenWords = "escolhido na tela";
// The IAT option's caption once the form took a mode for a printer's day: "IAT: guardado para
// esta impressora".
std::string iatReasonCaption(const IatChoice& choice);

// What the operator did in the month view.
struct MonthChoice {
    enum Kind {
        Close,          // closed it
        Previous,       // the month before
        Next,           // the month after
        OpenDay,        // a click or Enter on a day: `serial` and `day`
        OpenInBrowser,  // the month page in the browser
        CorrectMonth,   // "Corrigir o mês": of `serial`, or every printer shown when empty
    };
    MonthChoice(Kind kind = Close, std::string serial = {}, int day = 0)
        : kind(kind), serial(std::move(serial)), day(day) {}
    Kind kind;
    std::string serial;
    int day;
};

// One line of a month correction's preview: a value the correction of a day would write, or,
// for a day that will not be corrected, why not (in `note`, the other fields of the value empty).
struct MonthCorrectionRow {
    std::string serial;
    std::string date;        // DD/MM/AAAA
    std::string iat;         // "arredondamento" or "truncamento"
    std::string row;         // "Item 13 (COO 1502)"
    std::string rowHint;     // as the correction names the row: "idItem=13"
    std::string column;      // in an operator's words: "Valor unitário"
    std::string columnHint;  // where the database keeps it: "itens.valUn"
    std::string now;         // what the row holds
    std::string to;          // what the correction writes
    std::string note;
};

}  // namespace conferez::form
