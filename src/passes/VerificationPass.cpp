#include "VerificationPass.h"

#include <stdexcept>

namespace conferez {

void runVerificationPass(WindowPort&, DatabaseObjects&, PassState&) {
    throw std::logic_error("the verification pass is not built yet");
}

}  // namespace conferez
