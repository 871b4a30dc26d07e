#include "CorrectionPass.h"

#include <stdexcept>

namespace conferez {

void runCorrectionPass(WindowPort&, DatabaseObjects&, PassState&, const CorrectionOptions&) {
    throw std::logic_error("the correction pass is not built yet");
}

}  // namespace conferez
