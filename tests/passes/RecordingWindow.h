#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "passes/WindowPort.h"

namespace conferez::testing {

// What a window shows of the five pairs.
struct Shown {
    std::array<std::string, kPairCount> printerTotals;
    std::array<std::string, kPairCount> salesTotals;
    std::array<std::string, kPairCount> differences{"0,00", "0,00", "0,00", "0,00", "0,00"};
    std::array<std::optional<Rgb>, kPairCount> colours;
    friend bool operator==(const Shown&, const Shown&) = default;
};

inline const char* figureName(Figure figure) {
    switch (figure) {
        case Figure::PrinterTotal:
            return "printer";
        case Figure::SalesTotal:
            return "sales";
        case Figure::Difference:
            break;
    }
    return "difference";
}

// The events a RecordingWindow records.
inline std::string figureEvent(Figure figure, int pair, const std::string& text) {
    return std::string(figureName(figure)) + " " + std::to_string(pair) + " " + text;
}
inline std::string colourEvent(int pair) {
    return "colour " + std::to_string(pair);
}

// A window without widgets: its inputs are what a test sets in `screen`; it holds what the passes
// show and answers every message at once, recording it, so a pass runs headless in a test.
class RecordingWindow : public WindowPort {
  public:
    FormInputs screen;
    Shown shown;
    std::array<std::string, kPairCount> hints;
    std::vector<std::string> messages;
    std::vector<std::string> events;  // every figure, colour, message and focus, in order
    int focusCount = 0;

    FormInputs inputs() override { return screen; }
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
        const std::string text = amount.text();
        switch (figure) {
            case Figure::PrinterTotal:
                shown.printerTotals[pair] = text;
                break;
            case Figure::SalesTotal:
                shown.salesTotals[pair] = text;
                break;
            case Figure::Difference:
                shown.differences[pair] = text;
                break;
        }
        events.push_back(figureEvent(figure, pair, text));
    }
    void showColour(PairIndex pair, Colour colour) override {
        shown.colours[pair] = rgb(colour);
        events.push_back(colourEvent(pair));
    }
    // Hints are kept apart from the events: they are no part of the order the pass shows in.
    void showOtherMode(PairIndex pair, const std::string& hint) override { hints[pair] = hint; }
    void showMessage(const std::string& message) override {
        messages.push_back(message);
        events.push_back("message " + message);
    }
    void focusDate() override {
        ++focusCount;
        events.push_back("focus");
    }
};

}  // namespace conferez::testing
