/*
 * Fills a dialog with a correction's summary and its grid of results; the one button is IDCANCEL
 * and also the default, so Enter presses it.
 */
#include "winapi/MonthResultDialog.h"

#include "form/Grids.h"

namespace conferez::winapi {

MonthResultDialog::MonthResultDialog(const Frame& frame, const std::string& summary,
                                     const MonthCorrectionResult& result)
    : Dialog(frame, "dlgResultadoMes", "Corrigir o mês", 900, 420) {
    addLabel(summary, "lblResumo");
    addGrid(form::monthResultGrid(result));
    addButton("btnFechar", "Fechar", IDCANCEL);
    setDefaultButton(IDCANCEL);
}

}  // namespace conferez::winapi
