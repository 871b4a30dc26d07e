#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "passes/WindowPort.h"

namespace conferez::cli {

// What the command line gives the passes in place of the window's inputs.
struct WindowInputs {
    std::string hostName;
    std::string user;
    std::string password;
    std::string database;
    std::string serial;
    CalendarDate date;
    int iatIndex = 0;
    bool missingCoupons = false;
};

// One of the five pairs as a verification pass left it on screen.
struct PairView {
    std::string ecf;
    std::string sales;
    std::string difference;
    std::string colour;  // "green", "yellow" or "red"
};

// What one verification pass showed, in the order the window shows it: the messages of the item
// scan come before the values, those of the coupon scan after them.
struct PassView {
    std::vector<std::string> messagesBefore;
    std::array<PairView, 5> pairs;
    std::vector<std::string> messagesAfter;
    bool completed = false;  // the pass reached its end and its values are on show
    bool reductionFound = false;

    bool agrees() const;  // every sales total shown green
};

// The window port without a window: inputs come from the command line, what the passes write is
// held, and every message is recorded and answered at once. A verification pass is recognised by
// its first and last calls to the window (reading the missing coupon switch, moving the focus to
// the date); a message outside any pass is the correction pass's own.
class ConsoleWindow : public WindowPort {
  public:
    explicit ConsoleWindow(WindowInputs inputs);

    std::string text(Control c) override;
    void setText(Control c, const std::string& text) override;
    void setTextColor(Control c, Rgb colour) override;
    void showMessage(const std::string& message) override;
    void focusDate() override;
    CalendarDate date() override { return inputs_.date; }
    int iatIndex() override { return inputs_.iatIndex; }
    bool missingCouponsChecked() override;

    // The printer and day of the next pass (a report walks many).
    void setSubject(std::string serial, CalendarDate date) {
        inputs_.serial = std::move(serial);
        inputs_.date = date;
    }

    // The verification passes run so far, in order.
    const std::vector<PassView>& passes() const { return passes_; }
    PassView& lastPass() { return passes_.back(); }
    // Messages shown outside any verification pass ("Dados Ok").
    const std::vector<std::string>& otherMessages() const { return otherMessages_; }
    // Ends the current pass, if any (one that stopped with an error never reaches its end).
    void endPass() { inPass_ = false; }

  private:
    WindowInputs inputs_;
    std::map<Control, std::string> texts_;
    std::map<Control, Rgb> colours_;
    std::vector<PassView> passes_;
    std::vector<std::string> otherMessages_;
    bool inPass_ = false;
    bool valuesShown_ = false;
};

}  // namespace conferez::cli
