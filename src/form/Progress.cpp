#include "form/Progress.h"

#include <cstdio>

namespace conferez::form {

std::string readingMonthLine(int year, int month) {
    char text[32];
    std::snprintf(text, sizeof text, "Lendo %02d/%04d…", month, year);
    return text;
}

std::string readMonthLine(std::size_t read, std::size_t total) {
    return "Lendo: " + std::to_string(read) + " de " + std::to_string(total) + " reduções…";
}

std::string monthDayLine(MonthStep step, std::size_t day, std::size_t total) {
    return std::string(step == MonthStep::Preview ? "Conferindo" : "Corrigindo") + ": dia " +
           std::to_string(day) + " de " + std::to_string(total) + "…";
}

std::string undoRunLine(std::size_t run, std::size_t total) {
    return "Desfazendo: " + std::to_string(run) + " de " + std::to_string(total) + "…";
}

std::vector<std::string> widestProgressLines() {
    constexpr std::size_t kWidest = 999;
    return {readingMonthLine(2088, 12),
            readMonthLine(kWidest, kWidest),
            monthDayLine(MonthStep::Preview, kWidest, kWidest),
            monthDayLine(MonthStep::Correction, kWidest, kWidest),
            undoRunLine(kWidest, kWidest),
            kWaitingLine};
}

}  // namespace conferez::form
