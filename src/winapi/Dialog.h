#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/Grids.h"
#include "reports/DetailsTable.h"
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
    // The cell of a grid under the pointer, as LVM_SUBITEMHITTEST finds it (iItem < 0: no row).
    static LVHITTESTINFO cellUnderPointer(HWND grid);
    // The tip a grid asks for (LVN_GETINFOTIPW) given `text`, kept in `shown` while it shows.
    static void giveTipText(NMLVGETINFOTIPW& tip, std::wstring& shown, std::wstring text);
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
    std::optional<LRESULT> notification(NMHDR& header);
    LRESULT customDraw(Grid& grid, NMLVCUSTOMDRAW& draw);
    void sortGrid(Grid& grid, int column);
    // Each hint's tool over its column's title, where the title is now.
    void placeHeaderTips(const Grid& grid);
    Grid* gridOf(HWND handle);
    // The hint of the cell under the pointer, for the grid's tip.
    void giveCellTip(Grid& grid, NMLVGETINFOTIPW& tip);
    void runAction(const std::function<void()>& action);
    // What the controls need at a client width, in pixels.
    struct Extents {
        std::vector<int> labelHeights;  // in the order the labels were added
        std::vector<int> buttonWidths;
        int labels = 0;   // the labels' heights, each with the gap below it
        int grids = 0;    // how many
        int buttons = 0;  // the row of buttons, with the gaps between them
    };
    Extents measure(int width) const;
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

}  // namespace conferez::winapi
