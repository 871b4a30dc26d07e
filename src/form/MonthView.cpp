#include "form/MonthView.h"

#include "passes/Pairs.h"
#include "reports/Texts.h"

namespace conferez::form {

int MonthView::dayCount() const {
    return CalendarDate::daysInMonth(year, month);
}

std::string dayHint(const MonthView& view, const MonthRow& row, int dayOfMonth) {
    // Day 1 is at index 0; at() throws for a day the row has no cell for.
    const reports::DayCell& cell = row.days.at(static_cast<std::size_t>(dayOfMonth - 1));
    std::string hint = row.serial + ", " + reports::displayDate(view.day(dayOfMonth)) + ": " +
                       reports::dayStatusLook(cell.status).words;
    if (cell.status == reports::DayStatus::Agrees || cell.status == reports::DayStatus::Differs) {
        hint += std::string(" (IAT ") + iatName(row.iatMode) + ")";
        for (int k = 0; k < kPairCount; ++k)
            hint += std::string("\n") + kPairs[k].caption + ": " +
                    reports::amountText(cell.differences[k]);
    }
    return hint;
}

std::string iatReasonCaption(const IatChoice& choice) {
    switch (choice.source) {
        case IatSource::Kept:
            return "IAT: guardado para esta impressora";
        case IatSource::Given:
            return std::string("IAT: ") + kIatChosenWords;
        case IatSource::Journal:
            return "IAT: o da execução do diário";
        case IatSource::StoresFile:
        case IatSource::Default:
            break;
    }
    return "IAT: padrão (nenhum guardado)";
}

std::string printerHint(const MonthRow& row) {
    return std::string("IAT ") + iatName(row.iatMode) + " (" +
           iatSourceWords(row.iatSource, kIatChosenWords) + ")";
}

}  // namespace conferez::form
