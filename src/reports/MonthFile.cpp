/*
 * Works out the first and last day of the date's month, has the page for that range built as one
 * string, and only then makes the folder and replaces the file, so a failed read leaves the disk
 * untouched.
 */
#include "reports/MonthFile.h"

#include <cstdio>

#include "platform/System.h"
#include "reports/MonthPage.h"

namespace conferez::reports {

namespace {

// The month must be 1 to 12, as it indexes the table; February 1900 gives 28, February 2000 gives
// 29.
int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::filesystem::path writeMonthPage(WindowPort& window, DatabaseObjects& db,
                                     const CalendarDate& date, int iatIndex,
                                     const std::filesystem::path& folder) {
    const CalendarDate from{date.year, date.month, 1};
    const CalendarDate to{date.year, date.month, daysIn(date.year, date.month)};
    const std::string page = monthPage(window, db, from, to, iatIndex);
    char name[40];
    std::snprintf(name, sizeof name, "conferez-mes-%04d-%02d.html", date.year, date.month);
    platform::createPrivateFolder(folder);
    const std::filesystem::path file = folder / name;
    platform::replacePrivateFile(file, page);
    return file;
}

}  // namespace conferez::reports
