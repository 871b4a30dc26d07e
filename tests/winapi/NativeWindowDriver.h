#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Snapshot.h"
#include "scenarios/WindowDriver.h"
#include "winapi/Dialog.h"
#include "winapi/MessageBoxes.h"
#include "winapi/NativeWindow.h"

namespace conferez::test {

// Delivers what is queued for the window (painting, the focus), as a message loop would.
void pumpMessages();
void setText(HWND control, const std::string& text);
void click(HWND button);
// The items of a combo box's list.
std::vector<std::string> listedPrinters(HWND combo);
// Whether the wait cursor shows.
bool waitCursorShows();

// The Windows window, created in the test's own process, driven by the messages its controls take
// (WM_SETTEXT, BM_CLICK, DTM_SETSYSTEMTIME) and read back by the ones they answer; every box
// answered at once and recorded, each dialog read and answered through its controls while it is
// "open".
class NativeWindowDriver : public scenarios::WindowDriver {
  public:
    explicit NativeWindowDriver(const std::string& defaultPassword, int dpi = 96);
    ~NativeWindowDriver() override;
    NativeWindowDriver(const NativeWindowDriver&) = delete;
    NativeWindowDriver& operator=(const NativeWindowDriver&) = delete;

    winapi::NativeWindow& window() { return *window_; }
    // The boxes the window shows, for a dialog a test makes itself to show its own.
    winapi::MessageBoxes& boxSeam();

    form::FormWindow& form() override { return *window_; }
    void show() override;
    void click(form::Role role) override { test::click(control(role)); }
    void type(form::Role edit, const std::string& text) override { setText(control(edit), text); }
    void pickDate(const CalendarDate& date) override;
    void close() override;
    std::string text(form::Role role, int pair = -1) const override {
        return textOf(control(role, pair));
    }
    std::string textColour(form::Role role, int pair) const override;
    std::string hint(form::Role role, int pair = -1) const override;
    bool enabled(form::Role role) const override;
    bool shown(form::Role role) const override;
    bool checked(form::Role role) const override;
    bool isOpen() const override;
    bool waitCursor() const override { return waitCursorShows(); }
    std::vector<std::string> printers() const override;
    std::string clipboard() const override;
    bool screenshot(const std::string& name) override;
    void whileTheStepRuns(std::function<bool()> tick) override;
    std::string path(const std::string& file) const override { return windowsPath(file); }

  private:
    class Boxes;
    HWND control(form::Role role, int pair = -1) const;
    static void CALLBACK tickNow(HWND, UINT, UINT_PTR, DWORD);

    std::unique_ptr<Boxes> boxes_;
    std::unique_ptr<winapi::NativeWindow> window_;
    UINT_PTR timer_ = 0;
    std::function<bool()> tick_;
};

}  // namespace conferez::test
