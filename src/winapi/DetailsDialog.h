#pragma once

#include "reports/DetailsTable.h"
#include "winapi/Dialog.h"

namespace conferez::winapi {

// "Detalhes": the breakdown of the day in a grid ("tblDetalhes") that sorts on a click on a
// column's title, numbers by value; each title's tooltip its hint (the database's column);
// amounts right-aligned; the rows that can explain a difference
// highlighted. "Copiar" ("btnCopiar") and Ctrl+C put the table on the clipboard, ';'-separated.
class DetailsDialog : public Dialog {
  public:
    DetailsDialog(const Frame& frame, reports::DetailsTable table);
    const reports::DetailsTable& table() const { return table_; }
    void copyToClipboard();

  private:
    reports::DetailsTable table_;
};

}  // namespace conferez::winapi
