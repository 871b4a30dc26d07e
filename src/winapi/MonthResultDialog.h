#pragma once

#include <string>

#include "passes/MonthCorrection.h"
#include "winapi/Dialog.h"

namespace conferez::winapi {

// "Corrigir o mês" done: the counted summary ("lblResumo") and what became of each day
// ("tblResultado"); "Fechar" ("btnFechar").
class MonthResultDialog : public Dialog {
  public:
    MonthResultDialog(const Frame& frame, const std::string& summary,
                      const MonthCorrectionResult& result);
};

}  // namespace conferez::winapi
