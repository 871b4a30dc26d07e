#pragma once

#include <map>
#include <string>
#include <vector>

#include "passes/WindowPort.h"

namespace conferez::testing {

// A window without widgets: it holds what the passes write and answers every message at once,
// recording it, so a pass runs headless in a test.
class RecordingWindow : public WindowPort {
  public:
    std::map<Control, std::string> texts;
    std::map<Control, Rgb> colours;
    std::map<Control, std::string> hints;
    std::vector<std::string> messages;
    std::vector<std::string> events;  // every write, colour, message and focus, in order
    int focusCount = 0;
    CalendarDate selectedDate{2017, 1, 13};
    int iat = 0;
    bool missingCoupons = false;

    RecordingWindow() {
        texts[Control::edtHostNameDestino] = "localhost";
        texts[Control::edtUsuarioDestino] = "root";
        texts[Control::edtDBDestino] = "quorel_s";
        for (Control c :
             {Control::lVB, Control::lCanc, Control::lDesc, Control::lAcres, Control::lLiquido}) {
            texts[c] = "0,00";
        }
    }

    std::string text(Control c) override { return texts[c]; }
    void setText(Control c, const std::string& t) override {
        texts[c] = t;
        events.push_back("text " + std::to_string(static_cast<int>(c)) + " " + t);
    }
    void setTextColor(Control c, Rgb colour) override {
        colours[c] = colour;
        events.push_back("colour " + std::to_string(static_cast<int>(c)));
    }
    // Hints are kept apart from the events: they are no part of the order the pass writes in.
    void setHint(Control c, const std::string& hint) override { hints[c] = hint; }
    void showMessage(const std::string& message) override {
        messages.push_back(message);
        events.push_back("message " + message);
    }
    void focusDate() override {
        ++focusCount;
        events.push_back("focus");
    }
    CalendarDate date() override { return selectedDate; }
    int iatIndex() override { return iat; }
    bool missingCouponsChecked() override { return missingCoupons; }
};

}  // namespace conferez::testing
