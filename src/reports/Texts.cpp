#include "reports/Texts.h"

#include <cstdio>

namespace conferez::reports {

std::string amountText(const std::string& amount) {
    const bool negative = amount.starts_with('-');
    const std::size_t comma = amount.find(',');
    const std::string whole =
        amount.substr(negative ? 1 : 0,
                      comma == std::string::npos ? std::string::npos : comma - (negative ? 1 : 0));
    std::string decimals = comma == std::string::npos ? "" : amount.substr(comma + 1);
    if (decimals.size() < 2)
        decimals.append(2 - decimals.size(), '0');
    std::string grouped;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        if (k > 0 && (whole.size() - k) % 3 == 0)
            grouped += '.';
        grouped += whole[k];
    }
    return (negative ? "-" : "") + grouped + "," + decimals;
}

std::string amountText(const Currency& amount) {
    return amountText(amount.text());
}

std::string dateText(const CalendarDate& date) {
    return date.isoText();
}

std::string displayDate(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    return text;
}

CalendarDate nextDay(const CalendarDate& date) {
    return daysAfter(date, 1);
}

CalendarDate daysAfter(const CalendarDate& date, int days) {
    return date.daysAfter(days);
}

}  // namespace conferez::reports
