#include "winapi/MonthCorrectionDialog.h"

#include "form/Grids.h"

namespace conferez::winapi {

MonthCorrectionDialog::MonthCorrectionDialog(const Frame& frame, const std::string& question,
                                             const std::vector<form::MonthCorrectionRow>& rows)
    : Dialog(frame, "dlgCorrigirMes", "Corrigir o mês", 900, 420) {
    addLabel(question);
    addGrid(form::monthCorrectionGrid(rows));
    addButton("btnConfirmar", "Corrigir", IDOK);
    addButton("btnCancelar", "Cancelar", IDCANCEL);
    setDefaultButton(IDCANCEL);
}

}  // namespace conferez::winapi
