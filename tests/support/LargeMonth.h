#pragma once

#include <string>

#include "form/MonthView.h"

namespace conferez::test {

// January 2017 of eleven printers, a cell for each of its 31 days: the month view at the size a
// shop's back office meets it, for the windows' dialogs to fit.
inline form::MonthView elevenPrinters() {
    form::MonthView view;
    view.year = 2017;
    view.month = 1;
    view.title = "Janeiro de 2017";
    for (int p = 0; p < 11; ++p) {
        form::MonthRow row;
        row.serial = "BE0912101000112233" + std::to_string(10 + p);
        row.days.resize(31);
        row.days[12].status = reports::DayStatus::Differs;
        view.rows.push_back(row);
    }
    return view;
}

}  // namespace conferez::test
