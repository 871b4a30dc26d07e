#include "reports/Texts.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/System.h"

namespace conferez::reports {

std::string amountText(const std::string& amount) {
    const bool negative = amount.starts_with('-');
    const std::size_t comma = amount.find(',');
    // The sign is left out of the length as well: in "-0,01" the comma is at 2, so one digit is
    // taken.
    const std::string whole =
        amount.substr(negative ? 1 : 0,
                      comma == std::string::npos ? std::string::npos : comma - (negative ? 1 : 0));
    std::string decimals = comma == std::string::npos ? "" : amount.substr(comma + 1);
    if (decimals.size() < 2)
        decimals.append(2 - decimals.size(), '0');
    std::string grouped;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        // A dot goes in wherever a multiple of three digits remains: "1234,5" gets one before the
        // 2 and becomes "1.234,50".
        if (k > 0 && (whole.size() - k) % 3 == 0)
            grouped += '.';
        grouped += whole[k];
    }
    return (negative ? "-" : "") + grouped + "," + decimals;
}

std::string amountText(const Currency& amount) {
    return amountText(amount.text());
}

std::string numberText(const std::string& databaseNumber) {
    std::string number = databaseNumber;
    if (number.find_first_of("eE") != std::string::npos) {
        // A DOUBLE column's shortest text in exponent form: the same double written out in full,
        // which a spreadsheet cannot misread.
        double value = 0;
        const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
        if (read.ec != std::errc() || read.ptr != number.data() + number.size())
            return databaseNumber;
        char buf[400];
        const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        if (written.ec != std::errc())
            return databaseNumber;
        number.assign(buf, written.ptr);
    }
    const bool negative = number.starts_with('-');
    const std::string digits = number.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string decimals = point == std::string::npos ? "" : digits.substr(point + 1);
    const auto isDigits = [](const std::string& t) {
        return t.find_first_not_of("0123456789") == std::string::npos;
    };
    if ((whole.empty() && decimals.empty()) || !isDigits(whole) || !isDigits(decimals))
        return databaseNumber;
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    decimals.erase(decimals.find_last_not_of('0') + 1);
    if (whole.empty())
        whole = "0";
    if (whole == "0" && decimals.empty())
        return "0";
    return (negative ? "-" : "") + whole + (decimals.empty() ? "" : "," + decimals);
}

std::string dateText(const CalendarDate& date) {
    return date.isoText();
}

std::string displayDate(const CalendarDate& date) {
    return date.displayText();
}

std::string localTimeText(const std::string& utc) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    if (utc.size() != 20 ||
        std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                    &second, &zone) != 7 ||
        zone != 'Z')
        return utc;
    const std::chrono::sys_seconds when =
        std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour} +
        std::chrono::minutes{minute} + std::chrono::seconds{second};
    const std::tm local = platform::localTime(std::chrono::system_clock::to_time_t(when));
    char text[80];  // room for any int the fields may hold, as the compiler counts
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

ColumnWords itemColumnWords(const std::string& column) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"qtde", "Quantidade"},      {"valUn", "Valor unitário"}, {"valAcrecimo", "Acréscimo"},
        {"valDesconto", "Desconto"}, {"cancelado", "Cancelado"},  {"idItem", "Nº do item"},
    };
    for (const auto& [name, words] : kWords) {
        if (column == name)
            return {words, "itens." + column};
    }
    return {column, "itens." + column};
}

std::string itemText(const std::string& idItem, std::optional<std::int32_t> coo) {
    return "Item " + idItem + (coo ? " (COO " + std::to_string(*coo) + ")" : std::string());
}

}  // namespace conferez::reports
