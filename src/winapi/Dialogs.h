#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/FrontEnd.h"
#include "form/Grids.h"
#include "form/MonthView.h"
#include "reports/DetailsTable.h"
#include "reports/UndoTable.h"
#include "winapi/MessageBoxes.h"
#include "winapi/WindowObject.h"

namespace conferez::winapi {

// A dialog of the window: an owned top-level window of labels, list views in report view and a
// row of buttons, laid out top to bottom and shown through MessageBoxes::showDialog, which runs
// its modal loop (or, in a test, answers it at once). Controls are found by name, as the form's.
class Dialog : private WindowObject {
  public:
    struct Column {
        std::string title;
        bool right = false;     // right-aligned: amounts and counts
        std::string hint = {};  // the title's tooltip; none when empty
        bool centred = false;   // a month's days
    };
    // owner: the form; font and dpi: the form's; boxes: where a button's error goes; area: what
    // the dialog must fit in, the work area of the owner's screen when none. Created hidden;
    // width and height of the client area in pixels at 96 dpi, cut to the area.
    struct Frame {
        HWND owner;
        HFONT font;
        int dpi;
        MessageBoxes* boxes;
        std::optional<RECT> area = std::nullopt;
    };
    Dialog(const Frame& frame, std::string name, const std::string& title, int width, int height);
    ~Dialog() override;

    HWND handle() const { return handle_; }
    const std::string& name() const { return name_; }
    std::string title() const;
    // A grid, a button or a label by the name it was added with; null when there is none.
    HWND control(std::string_view name) const;
    // Whether a row of a grid (as the grid holds it, after any sorting) is highlighted: the
    // colour its custom draw gives the row's background, or nothing.
    bool highlighted(HWND grid, int row);
    // The tooltip of a grid's column titles; null when none of its columns has a hint. Its tool
    // of column k has the id k.
    HWND headerTips(HWND grid);
    // What shows when the pointer rests on a cell of a grid (its row as the grid holds it, after
    // any sorting); empty for none.
    std::string cellHint(HWND grid, int row, int column);

    // Closes the dialog with the operator's answer; the modal loop ends.
    void end(bool accepted);
    bool ended() const { return ended_; }
    bool accepted() const { return accepted_; }
    // Lays the controls out in the client area's current size.
    void layOut();
    // The control that has the keyboard focus when the dialog shows.
    HWND initialFocus() const { return focus_; }

  protected:
    // name: what control() finds it by; "label<n>" when empty.
    HWND addLabel(const std::string& text, const std::string& name = {});
    // keys: a sort key per cell, when a click on a column's title sorts the grid.
    HWND addGrid(const std::string& name, const std::vector<Column>& columns,
                 const std::vector<std::vector<std::string>>& cells,
                 const std::vector<bool>& highlight,
                 std::vector<std::vector<reports::SortKey>> keys = {});
    // A grid of the form's, by its name, with its cells' hints.
    HWND addGrid(const form::Grid& grid);
    // id: IDOK and IDCANCEL end the dialog accepted or not; any other runs `action`.
    HWND addButton(const std::string& name, const std::string& caption, int id,
                   std::function<void()> action = {});
    // The button Enter presses; it takes the focus when the dialog shows, unless set otherwise.
    void setDefaultButton(int id);
    void setInitialFocus(HWND control) { focus_ = control; }
    // Ctrl+C on a grid runs this.
    void setCopyAction(std::function<void()> action) { copy_ = std::move(action); }
    // A command of the dialog (a button, Enter) before the dialog's own handling; true: handled.
    virtual bool command(int id) {
        (void)id;
        return false;
    }
    // A notification of a control before the dialog's own handling; true: handled, with `result`.
    virtual bool notify(NMHDR& header, LRESULT& result) {
        (void)header;
        (void)result;
        return false;
    }

  private:
    struct Grid {
        HWND handle;
        std::vector<bool> highlight;  // by the row's place in the table it was filled from
        std::vector<std::vector<reports::SortKey>> keys;
        int sortColumn = -1;
        bool descending = false;
        HWND tips = nullptr;                              // the titles' hints
        std::vector<std::vector<std::string>> cellHints;  // by the row's place in the table
        std::wstring tip;                                 // the cell's hint being shown
    };
    struct Named {
        std::string name;
        HWND handle;
        enum { Label, Grid, Button } kind;
        std::function<void()> action;
    };
    void attach(HWND handle) override { handle_ = handle; }
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT customDraw(Grid& grid, NMLVCUSTOMDRAW& draw);
    void sortGrid(Grid& grid, int column);
    // Each hint's tool over its column's title, where the title is now.
    void placeHeaderTips(const Grid& grid);
    Grid* gridOf(HWND handle);
    // The hint of the cell under the pointer, for the grid's tip.
    void giveCellTip(Grid& grid, NMLVGETINFOTIPW& tip);
    void runAction(const std::function<void()>& action);
    int scaled(int pixelsAt96) const;

    HFONT font_;
    int dpi_;
    MessageBoxes* boxes_;
    std::string name_;
    HWND handle_ = nullptr;
    std::vector<Named> controls_;
    std::vector<Grid> grids_;
    int defaultId_ = IDCANCEL;
    HWND focus_ = nullptr;
    std::function<void()> copy_;
    bool ended_ = false;
    bool accepted_ = false;
};

// The background of a highlighted row: the row can explain a difference, or conflicts.
COLORREF highlightColour();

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

// "Desfazer": whose runs are listed, the runs newest first ("tblExecucoes"), the question and what
// the undo puts back ("tblDesfazer"); "Desfazer" ("btnConfirmar"; "Desfazer o lote" for a day of
// a batch) accepts, "Desfazer só este dia" ("btnDesfazerDia", for a day of a batch) accepts the
// day alone, "Cancelar" (the default) declines.
class UndoDialog : public Dialog {
  public:
    UndoDialog(const Frame& frame, const form::UndoQuestion& question);
    // Accepted with "Desfazer só este dia".
    bool theDayOnly() const { return theDayOnly_; }

  private:
    bool theDayOnly_ = false;
};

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

// "Corrigir o mês": the question and every value each day's correction would write
// ("tblCorrecoes": printer, day, IAT, row, column, now, new value, note; the rows of a day that
// will not be corrected highlighted); "Corrigir" ("btnConfirmar") accepts, "Cancelar" (the
// default) declines.
class MonthCorrectionDialog : public Dialog {
  public:
    MonthCorrectionDialog(const Frame& frame, const std::string& question,
                          const std::vector<form::MonthCorrectionRow>& rows);
};

// "Corrigir o mês" done: the counted summary ("lblResumo") and what became of each day
// ("tblResultado"); "Fechar" ("btnFechar").
class MonthResultDialog : public Dialog {
  public:
    MonthResultDialog(const Frame& frame, const std::string& summary,
                      const MonthCorrectionResult& result);
};

// Puts a UTF-8 text on the clipboard as CF_UNICODETEXT. Raises when the clipboard cannot be had.
void putOnClipboard(HWND owner, const std::string& text);

}  // namespace conferez::winapi
