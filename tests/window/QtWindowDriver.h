#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scenarios/WindowDriver.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"

class QTimer;

namespace conferez::test {

// Whether the application shows an override cursor (the wait cursor of a step).
bool overrideCursorShows();

// The Qt window driven as the operator drives it, offscreen: a button clicked with the mouse, an
// edit's text set, what each widget shows read back; every box answered at once and recorded,
// each dialog read and answered through its widgets while it is "open".
class QtWindowDriver : public scenarios::WindowDriver {
  public:
    explicit QtWindowDriver(const std::string& defaultPassword);
    ~QtWindowDriver() override;
    QtWindowDriver(const QtWindowDriver&) = delete;
    QtWindowDriver& operator=(const QtWindowDriver&) = delete;

    MainWindow& window() { return *window_; }

    form::FormWindow& form() override { return *window_; }
    void show() override;
    void click(form::Role role) override;
    void type(form::Role edit, const std::string& text) override;
    void pickDate(const CalendarDate& date) override;
    void close() override { window_->close(); }
    std::string text(form::Role role, int pair = -1) const override;
    std::string textColour(form::Role role, int pair) const override;
    std::string hint(form::Role role, int pair = -1) const override;
    bool enabled(form::Role role) const override { return control(role)->isEnabled(); }
    bool shown(form::Role role) const override;
    bool checked(form::Role role) const override;
    bool isOpen() const override { return window_->isVisible(); }
    bool waitCursor() const override { return overrideCursorShows(); }
    std::vector<std::string> printers() const override;
    std::string clipboard() const override;
    bool screenshot(const std::string& name) override;
    void whileTheStepRuns(std::function<bool()> tick) override;

  private:
    class Boxes;
    QWidget* control(form::Role role, int pair = -1) const;

    std::unique_ptr<Boxes> boxes_;
    std::unique_ptr<MainWindow> window_;
    QTimer* ticker_ = nullptr;  // the window's
    std::function<bool()> tick_;
};

}  // namespace conferez::test
