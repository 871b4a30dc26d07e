/*
 * Shows a month as a grid of printers by days and turns what the operator does there into one
 * MonthChoice. The constructor copies the view and builds the controls; buttons, clicks and Enter
 * all end in choose(), which stores the choice before it ends the dialog, so the caller reads
 * choice() after an accepted end. Grid notifications come through notify(), and Enter through
 * command(). Column 0 is the serial number, columns 1 to dayCount() are the days, and the counts
 * follow; currentColumn_ is shared by keyboard, mouse and drawing.
 */
#include "winapi/MonthDialog.h"

#include <algorithm>

#include "form/Grids.h"
#include "reports/Texts.h"
#include "winapi/Text.h"

namespace conferez::winapi {

namespace {

constexpr int kMonthPrevious = 2001, kMonthNext = 2002, kMonthCorrect = 2003,
              kMonthInBrowser = 2004;

// COLORREF keeps red in its lowest byte, so the channels are taken apart and repacked: 0xff8000
// gives red 255, green 128, blue 0.
COLORREF colourOf(unsigned int rrggbb) {
    return RGB((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff);
}

}  // namespace

// The size follows the month: 31 days and 10 rows give 240 + 930 + 330 = 1500 by 120 + 280 + 80 =
// 480. The base is built before view_, hence the parameter in its arguments.
MonthDialog::MonthDialog(const Frame& frame, const form::MonthView& view)
    : Dialog(frame, "dlgMes", "Mês: " + view.title, 240 + 30 * view.dayCount() + 330,
             120 + 28 * int(view.rows.size()) + 80),
      view_(view) {
    addLabel(view_.title, "lblMes");
    HWND grid = addGrid(form::monthGrid(view_));
    ::SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    addButton("btnMesAnterior", "<", kMonthPrevious,
              [this] { choose({form::MonthChoice::Previous}); });
    addButton("btnMesSeguinte", ">", kMonthNext, [this] { choose({form::MonthChoice::Next}); });
    HWND correct = addButton("btnCorrigirMes", "Corrigir o mês", kMonthCorrect, [this] {
        const int row = selectedRow();
        // An empty serial stands for no selected row, meaning the correction covers every printer
        // shown.
        choose({form::MonthChoice::CorrectMonth,
                row < 0 ? std::string() : view_.rows[std::size_t(row)].serial});
    });
    ::EnableWindow(correct, !view_.rows.empty());
    addButton("btnAbrirNoNavegador", "Abrir no navegador", kMonthInBrowser,
              [this] { choose({form::MonthChoice::OpenInBrowser}); });
    addButton("btnFechar", "Fechar", IDCANCEL);
    // Enter is the grid's (the day it is on); no button is pressed by it.
    setDefaultButton(IDOK);
    setInitialFocus(grid);
}

// Gives -1 when nothing is selected; callers test for that before indexing the rows.
int MonthDialog::selectedRow() const {
    const auto found =
        int(::SendMessageW(control("tblMes"), LVM_GETNEXTITEM, WPARAM(-1), LPARAM(LVNI_SELECTED)));
    return found >= 0 && found < int(view_.rows.size()) ? found : -1;
}

void MonthDialog::chooseCell(int row, int column) {
    // Column numbers double as day numbers, so the serial number and the counts fall outside the
    // range and choose nothing.
    if (row < 0 || row >= int(view_.rows.size()) || column < 1 || column > view_.dayCount())
        return;
    choose({form::MonthChoice::OpenDay, view_.rows[std::size_t(row)].serial, column});
}

void MonthDialog::choose(form::MonthChoice choice) {
    choice_ = std::move(choice);
    end(true);
}

bool MonthDialog::command(int id) {
    if (id != IDOK)
        return false;
    // Enter: the day the keyboard is on, in the selected row.
    if (::GetFocus() == control("tblMes"))
        chooseCell(selectedRow(), currentColumn_);
    // Enter counts as handled even when the focus is outside the grid, where it does nothing.
    return true;
}

bool MonthDialog::notify(NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != control("tblMes"))
        return false;
    switch (header.code) {
        case NM_CLICK:
            openClickedDay(reinterpret_cast<NMITEMACTIVATE&>(header));
            result = 0;
            return true;
        case LVN_KEYDOWN:
            moveAlongTheRow(reinterpret_cast<NMLVKEYDOWN&>(header).wVKey);
            return false;
        case LVN_GETINFOTIPW:
            giveTip(reinterpret_cast<NMLVGETINFOTIPW&>(header));
            result = 0;
            return true;
        case NM_CUSTOMDRAW:
            return drawCell(reinterpret_cast<NMLVCUSTOMDRAW&>(header), result);
        default:
            return false;
    }
}

// A click on a day opens it, and makes it the day Enter opens.
void MonthDialog::openClickedDay(const NMITEMACTIVATE& click) {
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    ::SendMessageW(control("tblMes"), LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
    if (hit.iItem >= 0 && hit.iSubItem >= 1 && hit.iSubItem <= view_.dayCount()) {
        currentColumn_ = hit.iSubItem;
        chooseCell(hit.iItem, hit.iSubItem);
    }
}

// Left and Right move the day Enter opens along the selected row; the list view moves the row.
void MonthDialog::moveAlongTheRow(WORD key) {
    if (key != VK_LEFT && key != VK_RIGHT)
        return;
    // Stops at both ends without wrapping: Left on day 1 stays on 1. The list view has no notion
    // of a current cell, so the grid is repainted for drawCell() to move the highlight.
    currentColumn_ = std::clamp(currentColumn_ + (key == VK_LEFT ? -1 : 1), 1, view_.dayCount());
    ::InvalidateRect(control("tblMes"), nullptr, FALSE);
}

// The hint of the cell under the pointer: a day's, or its row's IAT mode.
void MonthDialog::giveTip(NMLVGETINFOTIPW& tip) {
    const LVHITTESTINFO hit = cellUnderPointer(control("tblMes"));
    if (hit.iItem < 0 || hit.iItem >= int(view_.rows.size()) || tip.cchTextMax <= 0)
        return;
    const form::MonthRow& row = view_.rows[std::size_t(hit.iItem)];
    giveTipText(tip, tip_,
                hit.iSubItem >= 1 && hit.iSubItem <= view_.dayCount()
                    ? wide(form::dayHint(view_, row, hit.iSubItem))
                    : wide(form::printerHint(row)));
}

// Each day in its status's colour, the day Enter opens in the selection's; the serial number
// shows the selection, the counts as the system draws them.
bool MonthDialog::drawCell(NMLVCUSTOMDRAW& draw, LRESULT& result) {
    // The list view sends the finer drawing stages only if asked, first for items, then for
    // subitems.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        result = CDRF_NOTIFYITEMDRAW;
        return true;
    }
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        result = CDRF_NOTIFYSUBITEMDRAW;
        return true;
    }
    if (draw.nmcd.dwDrawStage != (CDDS_SUBITEM | CDDS_ITEMPREPAINT))
        return false;
    const auto row = std::size_t(draw.nmcd.dwItemSpec);
    const int day = draw.iSubItem;
    result = CDRF_NEWFONT;
    if (row >= view_.rows.size() || day < 1 || day > view_.dayCount()) {
        if (day == 0)
            return false;
        // The colours are set back here because those given to the preceding day's cell would
        // otherwise carry over into the counts.
        draw.nmcd.uItemState &= ~UINT(CDIS_SELECTED | CDIS_FOCUS);
        draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
        draw.clrTextBk = ::GetSysColor(COLOR_WINDOW);
        return true;
    }
    // With the selected state left on, the system's highlight would replace the day's own colour.
    draw.nmcd.uItemState &= ~UINT(CDIS_SELECTED | CDIS_FOCUS);
    const bool current =
        int(row) == selectedRow() && day == currentColumn_ && ::GetFocus() == control("tblMes");
    if (current) {
        draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
    } else {
        draw.clrText = RGB(0, 0, 0);
        // Days are stored from 0, so column 1 reads days[0].
        draw.clrTextBk = colourOf(
            reports::dayStatusLook(view_.rows[row].days[std::size_t(day - 1)].status).background);
    }
    return true;
}

}  // namespace conferez::winapi
