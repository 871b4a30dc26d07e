#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The texts of the progress line (Role::Progress), short enough that the line shows each whole,
// its count and total included.
namespace conferez::form {

// Reading a month's reductions: first the list, then how many are read.
std::string readingMonthLine(int year, int month);               // "Lendo 01/2017…"
std::string readMonthLine(std::size_t read, std::size_t total);  // "Lendo: 75 de 341 reduções…"

// A day of a month's correction, previewed or corrected.
enum class MonthStep { Preview, Correction };
std::string monthDayLine(MonthStep step, std::size_t day,
                         std::size_t total);  // "Corrigindo: dia 2 de 81…"

// A run of a batch being undone.
std::string undoRunLine(std::size_t run, std::size_t total);  // "Desfazendo: 3 de 90…"

// A wait for the server with nothing else to show.
inline constexpr const char* kWaitingLine = "Aguardando o servidor…";

// Every kind of line at its widest (counts of three digits: a month of 32 printers), for a window
// to check that its line shows them whole.
std::vector<std::string> widestProgressLines();

}  // namespace conferez::form
