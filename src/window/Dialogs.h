#pragma once

#include <QDialog>

#include "reports/DetailsTable.h"
#include "reports/UndoTable.h"

class QTableWidget;

namespace conferez {

// "Detalhes": the breakdown of the day in a grid (object name "tblDetalhes") that sorts on a
// click on a title, numbers by value, each title's tooltip its hint (the database's column);
// amounts right-aligned on their decimal comma; the rows that can explain a difference highlighted.
// "Copiar" (object name "btnCopiar") and Ctrl+C put the table on the clipboard, ';'-separated.
class DetailsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit DetailsDialog(reports::DetailsTable table, QWidget* parent = nullptr);
    const reports::DetailsTable& table() const { return table_; }
    void copyToClipboard() const;

  private:
    reports::DetailsTable table_;
};

// "Desfazer": the runs of the printer's day newest first ("tblExecucoes"), what the undo puts back
// ("tblDesfazer": row, column, now, back to, outcome) and the question; "Desfazer" accepts,
// "Cancelar" rejects.
class UndoDialog : public QDialog {
    Q_OBJECT

  public:
    UndoDialog(const QString& question, const std::vector<reports::RunRow>& runs,
               const std::vector<reports::UndoRow>& preview, QWidget* parent = nullptr);
};

// The colour of a highlighted row.
QColor highlightColour();

}  // namespace conferez
