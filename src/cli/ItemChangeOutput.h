#pragma once

#include <string>
#include <vector>

#include "cli/Escaping.h"
#include "cli/Output.h"
#include "cli/Workbook.h"
#include "passes/CorrectionPass.h"
#include "passes/Undo.h"

// An item's value as a correction changes it (the row, its column, the value before and the one
// written) and as an undo puts it back (the write, its row, its column, both values and what
// became of it), each written by one writer per format for every output of correct and undo: one
// day's, a range's and a batch's. A writer gives the change's own fields in their order; `lead`
// and `tail` are the fields of the line or row around them, which are the renderer's.
namespace conferez::cli {

// --- a correction's change ------------------------------------------------------------------

// A text table's columns of a change, after the table's own: idItem, idMovimentacao, Coluna,
// Anterior, Novo.
void addChangeColumns(TextTable& table);
std::vector<std::string> changeTextRow(std::vector<std::string> lead, const ItemCorrection& change);
// idItem, idMovimentacao, column, old, new.
std::string changeCsvLine(std::vector<std::string> lead, const ItemCorrection& change,
                          const std::vector<std::string>& tail, char separator);
// The change's JSON object is writtenRowJson's (Output.h).
// A sheet's headings and a row of it: idItem, idMovimentacao, Coluna, Anterior, Novo, and what
// became of the change (Situação).
std::vector<std::string> changeSheetHeadings(std::vector<std::string> lead);
std::vector<Cell> changeSheetRow(std::vector<Cell> lead, const ItemCorrection& change,
                                 const std::string& outcome);

// The values a run meant to write and did not, with why: "Linhas não gravadas:" and a line each
// for a person (nothing when there are none); for a program each as writtenRowJson with its
// "outcome".
std::string unwrittenText(const std::vector<UnwrittenStore>& unwritten, const std::string& indent);
Json unwrittenJson(const std::vector<UnwrittenStore>& unwritten);

// --- a write of a correction, undone --------------------------------------------------------

// A text table's columns of an undone write, after the table's own: Gravação, Linha, Coluna,
// Corrigido, Anterior, Resultado.
void addUndoneColumns(TextTable& table);
std::vector<std::string> undoneTextRow(std::vector<std::string> lead, const UndoneStore& undone);
// write, row, column, old, new, outcome.
std::string undoneCsvLine(std::vector<std::string> lead, const UndoneStore& undone,
                          const std::vector<std::string>& tail, char separator);
// As the journal names it: "old" is the value the undo puts back, "new" the one the correction
// wrote; "outcome" what became of it.
Json undoneJson(const UndoneStore& undone);

}  // namespace conferez::cli
