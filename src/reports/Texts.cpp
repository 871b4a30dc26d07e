#include "reports/Texts.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/System.h"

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

std::string localTimeText(const std::string& utc) {
    // AAAA-MM-DDTHH:MM:SS, then the zone.
    int parts[6] = {};
    constexpr std::size_t kAt[6] = {0, 5, 8, 11, 14, 17}, kLength[6] = {4, 2, 2, 2, 2, 2};
    if (utc.size() < 19)
        return utc;
    for (std::size_t k = 0; k < 6; ++k) {
        const char* first = utc.data() + kAt[k];
        const char* last = first + kLength[k];
        if (std::from_chars(first, last, parts[k]).ptr != last)
            return utc;
    }
    const std::chrono::year_month_day day{std::chrono::year{parts[0]},
                                          std::chrono::month{unsigned(parts[1])},
                                          std::chrono::day{unsigned(parts[2])}};
    if (!day.ok())
        return utc;
    const auto moment = std::chrono::sys_days{day} + std::chrono::hours{parts[3]} +
                        std::chrono::minutes{parts[4]} + std::chrono::seconds{parts[5]};
    const std::tm local = platform::localTime(std::time_t(
        std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count()));
    char text[32];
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

CalendarDate nextDay(const CalendarDate& date) {
    return daysAfter(date, 1);
}

CalendarDate daysAfter(const CalendarDate& date, int days) {
    const std::chrono::year_month_day next{
        std::chrono::sys_days{std::chrono::year_month_day{
            std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
            std::chrono::day{static_cast<unsigned>(date.day)}}} +
        std::chrono::days{days}};
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

}  // namespace conferez::reports
