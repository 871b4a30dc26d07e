#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form/Form.h"
#include "form/FormWindow.h"
#include "form/FrontEnd.h"

// The window as a scenario drives it, whatever its toolkit: the operator's clicks and typing by
// the roles of the form table, what the controls show, the boxes shown, and each dialog read and
// answered while it is open. The Qt window's tests drive the real widgets offscreen, the Windows
// window's the real window under Wine.
namespace conferez::scenarios {

// A box or dialog the window showed, in the order shown: its kind ("information", "error",
// "dialog"), its title, its text (a dialog's object name), and whether the wait cursor showed
// while it was open.
struct Box {
    std::string kind, title, text;
    bool waitCursor = false;
};

// A grid of a dialog as it shows: its columns' titles and their hints, each row's texts and
// whether each row is highlighted.
struct GridShown {
    std::vector<std::string> titles, titleHints;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> highlighted;

    // The column with this title; titles.size() when there is none.
    std::size_t column(std::string_view title) const {
        std::size_t k = 0;
        while (k < titles.size() && titles[k] != title) ++k;
        return k;
    }
};

// A dialog while it is open, read and answered as the operator does. Controls are named as both
// toolkits name them ("tblDesfazer", "btnConfirmar", "lblMes"); rows and columns count from 0.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    virtual std::string name() const = 0;
    virtual std::string title() const = 0;
    // The texts of its labels that have no name of their own, top to bottom.
    virtual std::vector<std::string> labels() const = 0;
    // Whether it has a control of this name, and the text of that label or button.
    virtual bool has(std::string_view control) const = 0;
    virtual std::string text(std::string_view control) const = 0;
    // The captions of all its buttons.
    virtual std::vector<std::string> buttons() const = 0;
    // A grid's rows as the grid holds them now (after any sorting).
    virtual GridShown grid(std::string_view name) const = 0;
    // What shows when the pointer rests on a cell, and the cell's background as "#rrggbb".
    virtual std::string cellHint(std::string_view grid, int row, int column) const = 0;
    virtual std::string cellColour(std::string_view grid, int row, int column) const = 0;
    // Whether a column is in sight whole as the dialog shows, without scrolling.
    virtual bool columnInSight(std::string_view grid, int column) = 0;
    virtual void clickColumnTitle(std::string_view grid, int column) = 0;
    virtual void clickCell(std::string_view grid, int row, int column) = 0;
    virtual void click(std::string_view button) = 0;
    // Shown, its picture saved as `name` in the build folder (the toolkit adds its own ending).
    // Whether the file was written.
    virtual bool screenshot(const std::string& name) = 0;
};

// Remembers the pages "Mês" hands over instead of starting a browser.
class PagesOpened : public form::PageOpener {
  public:
    std::vector<std::filesystem::path> opened;
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
};

// The window of a scenario. Its boxes are answered at once and recorded; a dialog is answered by
// onDialog while it is open: what the handler clicked answers it, and a dialog it left alone is
// declined.
class WindowDriver {
  public:
    virtual ~WindowDriver() = default;

    // The window as the controller sees it: its port, its database objects, its journal.
    virtual form::FormWindow& form() = 0;
    virtual void show() = 0;

    // The operator's acts. A click on a button returns once its step is over; a click on a check
    // box or radio item checks it as the mouse does.
    virtual void click(form::Role role) = 0;
    virtual void type(form::Role edit, const std::string& text) = 0;
    virtual void pickDate(const CalendarDate& date) = 0;
    virtual void close() = 0;

    // What the window shows: a control's text, the colour of an edit's text as "#rrggbb", what
    // shows when the pointer rests on it, and its states (shown: its own, whether or not the
    // window shows).
    virtual std::string text(form::Role role, int pair = -1) const = 0;
    virtual std::string textColour(form::Role role, int pair) const = 0;
    virtual std::string hint(form::Role role, int pair = -1) const = 0;
    virtual bool enabled(form::Role role) const = 0;
    virtual bool shown(form::Role role) const = 0;
    virtual bool checked(form::Role role) const = 0;
    virtual bool isOpen() const = 0;
    virtual bool waitCursor() const = 0;
    // The printers the serial number offers in its list.
    virtual std::vector<std::string> printers() const = 0;
    virtual std::string clipboard() const = 0;
    // The window's picture, saved as a dialog's is.
    virtual bool screenshot(const std::string& name) = 0;

    // While the next step runs, `tick` on the window's thread every few milliseconds, as the
    // window takes its events, until it returns true.
    virtual void whileTheStepRuns(std::function<bool()> tick) = 0;
    // A file of the machine's as the program opens it (Wine's Z: drive for the Windows window).
    virtual std::string path(const std::string& file) const { return file; }

    std::vector<Box> boxes;
    std::function<void(OpenDialog&)> onDialog;
    // Where "Mês" hands its pages; each toolkit's window is given it.
    PagesOpened pages;
};

// The toolkit's window, with this default password configured.
using OpenWindow = std::function<std::unique_ptr<WindowDriver>(const std::string& defaultPassword)>;

}  // namespace conferez::scenarios
