#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "passes/Undo.h"

// What "Desfazer" shows, as texts any window puts in its lists: the journal's runs of the
// printer's day (or of a batch) and the rows an undo puts back.
namespace conferez::reports {

struct RunRow {
    std::int64_t id = 0;
    std::string number;  // the run's number in the journal
    std::string serial;  // the printer and day it ran for
    std::string date;    // DD/MM/AAAA
    std::string when;    // DD/MM/AAAA HH:MM:SS, in the system's local time
    std::string what;    // "correção" or "desfaz a execução N"
    std::string user;    // the system user who ran it
    std::string iat;     // "arredondamento" or "truncamento"
    std::string state;   // what Desfazer does with it ("a desfazer"), else ""
};

// The runs in the order given, each with the state `stateOf` gives it.
std::vector<RunRow> runRows(const std::vector<journal::Run>& runs,
                            const std::function<std::string(const journal::Run&)>& stateOf);
// A day's runs newest first, as the journal holds them; the one Desfazer takes back "a desfazer".
std::vector<RunRow> runRows(const DayRuns& runs);

// The identity of a store's row, its changed column left out: "idItem=7; ...".
std::string storeRowText(const journal::Store& store);

// The COO of the coupon of each item, by the item's idItem (couponsOfItems); an item not in it
// is named without its coupon.
using ItemCoupons = std::map<std::string, std::int32_t>;

struct UndoRow {
    std::string serial;      // the printer and day of the run the value belongs to
    std::string date;        // DD/MM/AAAA
    std::string row;         // "Item 13 (COO 1502)"
    std::string rowHint;     // storeRowText, as the journal names the row
    std::string column;      // the column the correction wrote, in an operator's words
    std::string columnHint;  // where the database keeps it: "itens.valUn"
    std::string now;         // what the correction wrote, which the row holds; or why not
    std::string backTo;      // the value the undo puts back
    std::string outcome;
    bool conflict = false;  // the row changed since the correction: left alone
};

// The stores of an undo (a dry run's or a real one's), newest first.
std::vector<UndoRow> undoRows(const UndoResult& undo, const ItemCoupons& coupons = {});

// The idItem a store names, empty when its identity has none.
std::string storeItem(const journal::Store& store);

// What an undo says besides its rows: nothing to do, and the rows left alone by a conflict,
// listed one by one. Empty when every store was put back.
std::vector<std::string> undoMessages(std::int64_t run, const UndoResult& undo);

}  // namespace conferez::reports
