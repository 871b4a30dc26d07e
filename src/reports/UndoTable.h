#pragma once

#include <string>
#include <vector>

#include "passes/Undo.h"

// What "Desfazer" shows, as texts any window puts in its lists: the journal's runs of the
// printer's day and the rows an undo puts back.
namespace conferez::reports {

struct RunRow {
    std::int64_t id = 0;
    std::string number;  // the run's number in the journal
    std::string when;    // DD/MM/AAAA HH:MM:SS (UTC)
    std::string what;    // "correção" or "desfaz a execução N"
    std::string user;    // the system user who ran it
    std::string iat;     // "arredondamento" or "truncamento"
    std::string state;   // of a correction: "a desfazer" (the one Desfazer takes back), else ""
};

// The runs newest first, as the journal holds them.
std::vector<RunRow> runRows(const DayRuns& runs);

// The identity of a store's row, its changed column left out: "idItem=7; ...".
std::string storeRowText(const journal::Store& store);

struct UndoRow {
    std::string row;     // storeRowText
    std::string column;  // the column the correction wrote
    std::string now;     // what the correction wrote, which the row holds; or why not
    std::string backTo;  // the value the undo puts back
    std::string outcome;
    bool conflict = false;  // the row changed since the correction: left alone
};

// The stores of an undo (a dry run's or a real one's), newest first.
std::vector<UndoRow> undoRows(const UndoResult& undo);

// What an undo says besides its rows: nothing to do, and the rows left alone by a conflict,
// listed one by one. Empty when every store was put back.
std::vector<std::string> undoMessages(std::int64_t run, const UndoResult& undo);

}  // namespace conferez::reports
