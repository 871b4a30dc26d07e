#pragma once

#include "form/FrontEnd.h"
#include "winapi/Dialog.h"

namespace conferez::winapi {

// "Desfazer": whose runs are listed, the runs newest first ("tblExecucoes"), the question and what
// the undo puts back ("tblDesfazer"); "Desfazer" ("btnConfirmar"; "Desfazer o lote" for a day of
// a batch) accepts, "Desfazer só este dia" ("btnDesfazerDia", for a day of a batch) accepts the
// day alone, "Cancelar" (the default) declines.
class UndoDialog : public Dialog {
  public:
    UndoDialog(const Frame& frame, const form::UndoQuestion& question);
    // Accepted with "Desfazer só este dia".
    bool theDayOnly() const { return theDayOnly_; }

  private:
    bool theDayOnly_ = false;
};

}  // namespace conferez::winapi
