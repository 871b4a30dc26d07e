#pragma once

#include <string>

#include "form/MonthView.h"
#include "winapi/Dialog.h"

namespace conferez::winapi {

// "Mês": the month in a grid ("tblMes"), a row per printer and a cell per day in the month page's
// colours, each cell's hint the day's, each row's counts at its end; the month's name ("lblMes");
// "<" ("btnMesAnterior"), ">" ("btnMesSeguinte"), "Corrigir o mês" ("btnCorrigirMes": the printer
// of the selected row, every printer shown without one), "Abrir no navegador"
// ("btnAbrirNoNavegador") and "Fechar" ("btnFechar"). A click on a day, or Enter on the day that
// Left and Right move to in the selected row, ends it accepted with that day as its choice; every
// other button with its own.
class MonthDialog : public Dialog {
  public:
    MonthDialog(const Frame& frame, const form::MonthView& view);
    const form::MonthChoice& choice() const { return choice_; }
    // The choice of the grid's cell (the row's place in the view, the column), if it is a day.
    void chooseCell(int row, int column);
    // The column Enter opens in the selected row.
    int currentColumn() const { return currentColumn_; }

  private:
    bool command(int id) override;
    bool notify(NMHDR& header, LRESULT& result) override;
    void openClickedDay(const NMITEMACTIVATE& click);
    void moveAlongTheRow(WORD key);
    void giveTip(NMLVGETINFOTIPW& tip);
    bool drawCell(NMLVCUSTOMDRAW& draw, LRESULT& result);
    void choose(form::MonthChoice choice);
    int selectedRow() const;

    form::MonthView view_;
    form::MonthChoice choice_;
    int currentColumn_ = 1;
    std::wstring tip_;  // the hint the grid shows
};

}  // namespace conferez::winapi
