#pragma once

#include <QDialog>
#include <QSize>

#include "form/FrontEnd.h"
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

// "Desfazer": whose runs are listed, the runs newest first ("tblExecucoes"), the question and what
// the undo puts back ("tblDesfazer"); "Desfazer" ("btnConfirmar"; "Desfazer o lote" for a day of
// a batch) accepts, "Desfazer só este dia" ("btnDesfazerDia", for a day of a batch) ends with
// kTheDayOnly, "Cancelar" rejects.
class UndoDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kTheDayOnly = 2;
    explicit UndoDialog(const form::UndoQuestion& question, QWidget* parent = nullptr);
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

// "Corrigir o mês" done: the counted summary ("lblResumo") and what became of each day
// ("tblResultado"); "Fechar".
class MonthResultDialog : public QDialog {
    Q_OBJECT

  public:
    MonthResultDialog(const QString& summary, const MonthCorrectionResult& result,
                      QWidget* parent = nullptr);
};

// The colour of a highlighted row.
QColor highlightColour();

// A dialog as large as it asks (`wanted`) where the available area of its parent's screen (its
// own without a parent) allows, never larger, and inside that area: what does not fit scrolls in
// its grids.
void fitToScreen(QDialog& dialog, QSize wanted);

}  // namespace conferez
