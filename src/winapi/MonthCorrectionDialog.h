#pragma once

#include <string>
#include <vector>

#include "form/MonthView.h"
#include "winapi/Dialog.h"

namespace conferez::winapi {

// "Corrigir o mês": the question and every value each day's correction would write
// ("tblCorrecoes": printer, day, IAT, row, column, now, new value, note; the rows of a day that
// will not be corrected highlighted); "Corrigir" ("btnConfirmar") accepts, "Cancelar" (the
// default) declines.
class MonthCorrectionDialog : public Dialog {
  public:
    MonthCorrectionDialog(const Frame& frame, const std::string& question,
                          const std::vector<form::MonthCorrectionRow>& rows);
};

}  // namespace conferez::winapi
