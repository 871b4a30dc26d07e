/*
 * Merges a step's failure with what showing the form again had to say into one exception, and
 * supplies two guarded reads: coupons that fall back to an empty map, and a day that must be
 * present.
 */
#include "form/ControllerSteps.h"

#include <stdexcept>

#include "passes/ErrorText.h"
#include "passes/ItemCoupons.h"

namespace conferez::form::steps {

void raiseWith(const std::exception_ptr& error, const std::string& more) {
    // The original exception keeps its type here. The pointer must not be null when `more` is
    // empty, which raiseIfAny checks first.
    if (more.empty())
        std::rethrow_exception(error);
    if (!error)
        throw std::runtime_error(more);
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        text = currentErrorMessage();
    }
    // With both present the original type is lost: callers get a std::runtime_error.
    throw std::runtime_error(text + "\n" + more);
}

void raiseIfAny(const std::exception_ptr& error, const std::string& more) {
    if (error || !more.empty())
        raiseWith(error, more);
}

reports::ItemCoupons couponsIfReadable(DatabaseObjects& db, const std::vector<std::string>& items) {
    try {
        return couponsOfItems(db, items);
    } catch (const std::exception&) {
        return {};
    }
}

const CalendarDate& formDay(const FormInputs& in) {
    if (!in.date)
        throw std::logic_error("the front end shows no day");
    return *in.date;
}

}  // namespace conferez::form::steps
