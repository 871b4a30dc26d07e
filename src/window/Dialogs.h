#pragma once

#include <QDialog>

#include "form/MonthView.h"
#include "reports/DetailsTable.h"
#include "reports/UndoTable.h"

class QDialogButtonBox;
class QHBoxLayout;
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

// "Mês": the month in a grid ("tblMes"), a row per printer and a cell per day in the month page's
// colours, each row's counts at its end; the month's name ("lblMes") between "<" ("btnMesAnterior")
// and ">" ("btnMesSeguinte"); "Corrigir o mês" ("btnCorrigirMes": the printer of the selected
// cell, every printer shown without one), "Abrir no navegador" ("btnAbrirNoNavegador") and
// "Fechar". A click or Enter on a day closes it with that day as its choice; every other button
// with its own.
class MonthDialog : public QDialog {
    Q_OBJECT

  public:
    explicit MonthDialog(const form::MonthView& view, QWidget* parent = nullptr);
    const form::MonthChoice& choice() const { return choice_; }
    // The choice of the grid's cell, if it is a day: the operator's click or Enter.
    void chooseCell(int row, int column);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QHBoxLayout* makeTitleLine();
    void makeGrid();
    QDialogButtonBox* makeButtons();
    void choose(form::MonthChoice choice);

    form::MonthView view_;
    form::MonthChoice choice_;
    QTableWidget* grid_;
};

// "Corrigir o mês": the question and every value each day's correction would write
// ("tblCorrecoes": printer, day, IAT, row, column, now, new value, note); "Corrigir"
// ("btnConfirmar") accepts, "Cancelar" rejects.
class MonthCorrectionDialog : public QDialog {
    Q_OBJECT

  public:
    MonthCorrectionDialog(const QString& question,
                          const std::vector<form::MonthCorrectionRow>& rows,
                          QWidget* parent = nullptr);
};

// The colour of a highlighted row.
QColor highlightColour();

}  // namespace conferez
