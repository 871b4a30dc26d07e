#pragma once

#include <string>
#include <vector>

#include "form/FrontEnd.h"
#include "form/Grids.h"
#include "form/MonthView.h"
#include "passes/Explain.h"
#include "passes/MonthCorrection.h"
#include "reports/DetailsTable.h"

// The windows' dialogs filled as a month of a shop's back office fills them, for each window to
// show that they fit a small screen.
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

// Detalhes of a day of 300 coupons.
inline reports::DetailsTable manyCoupons() {
    Explanation e;
    e.verification.reductionFound = e.verification.complete = true;
    e.coupons.resize(300);
    return reports::detailsTable(e);
}

// Desfazer of a day of a batch of 90 runs that put back 180 values, under a long question.
inline form::UndoQuestion aLargeBatch() {
    form::UndoQuestion q;
    q.heading = form::batchRunsHeading(1);
    for (int n = 0; n < 20; ++n) q.question += "Desfazer o lote 1 ou só este dia? ";
    q.runs.resize(90);
    q.preview.resize(180);
    q.offersTheDay = true;
    return q;
}

// "Corrigir o mês" of 200 values, under a long question.
inline std::string aLongMonthQuestion() {
    std::string question;
    for (int n = 0; n < 10; ++n) question += "Corrigir 200 dias de 01/2017? ";
    return question;
}
inline std::vector<form::MonthCorrectionRow> manyMonthCorrections() {
    return std::vector<form::MonthCorrectionRow>(200);
}

// The month's result of 81 days, and its summary.
inline MonthCorrectionResult manyDaysCorrected() {
    MonthCorrectionResult result;
    result.days.assign(81, MonthDayResult{.day = {"BE0001", {2017, 1, 13}}});
    return result;
}
inline constexpr const char* kManyDaysSummary = "81 dias corrigidos, 0 pulados, 0 com erro.";

}  // namespace conferez::test
