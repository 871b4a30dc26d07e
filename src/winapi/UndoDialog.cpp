#include "winapi/UndoDialog.h"

#include "form/Grids.h"

namespace conferez::winapi {

UndoDialog::UndoDialog(const Frame& frame, const form::UndoQuestion& question)
    : Dialog(frame, "dlgDesfazer", "Desfazer", 900, 460) {
    addLabel(question.heading);
    addGrid(form::runGrid(question.runs));
    addLabel(question.question);
    addGrid(form::undoGrid(question.preview));
    if (question.offersTheDay) {
        addButton("btnDesfazerDia", "Desfazer só este dia", IDYES, [this] {
            theDayOnly_ = true;
            end(true);
        });
    }
    addButton("btnConfirmar", question.offersTheDay ? "Desfazer o lote" : "Desfazer", IDOK);
    addButton("btnCancelar", "Cancelar", IDCANCEL);
    setDefaultButton(IDCANCEL);
}

}  // namespace conferez::winapi
