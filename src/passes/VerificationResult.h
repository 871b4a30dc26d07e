#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "passes/CalendarDate.h"
#include "passes/Colour.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"

namespace conferez {

struct PairResult {
    Currency ecf;
    Currency sales;
    Currency difference;  // ecf minus sales
    Colour colour = Colour::Green;
};

// What one verification pass found, besides what it showed through the window. A pass that an
// error stopped leaves what it had found so far, with `complete` false.
struct VerificationResult {
    std::string serial;                // as typed, blanks included
    std::optional<CalendarDate> date;  // none until a pass has read the day
    IatMode iatMode = IatMode::Rounding;
    // The connection settings it was made with, as the screen held them; the password is not
    // kept here: the connection holds it.
    std::string host;
    std::string database;
    std::string user;

    bool reductionFound = false;
    // How many Z reductions the printer has on the day; with more than one, the one with the
    // lowest idReducao is the day's, here and in the report.
    int reductionsOfDay = 0;
    std::int64_t idReducao = 0;  // of the reduction used
    bool complete = false;       // the pass reached its end
    std::int32_t cooInicial = 0;
    std::int32_t cooFinal = 0;
    std::array<PairResult, kPairCount> pairs{};
    // Missing coupon messages: the item scan's come before the values are shown, the coupon
    // scan's after them.
    std::vector<std::string> itemScanMessages;
    std::vector<std::string> couponScanMessages;

    // The five pairs again under the IAT mode that was not selected, from the same item rows:
    // available once the item walk has run, unless that mode's two-decimal operation failed on
    // some item.
    bool otherModeAvailable = false;
    std::array<PairResult, kPairCount> otherMode{};
    IatMode otherIatMode() const { return conferez::otherIatMode(iatMode); }

    // Complete, a Z reduction found, and every pair equal: the zeros of a day without a reduction
    // agree with nothing.
    bool agrees() const;
    // Complete, every pair equal under the other mode and not under the selected one: the
    // printer's IAT setting is likely not the one chosen.
    bool agreesInOtherModeOnly() const;
    // The IAT mode under which every pair is equal while not every
    // pair is under the other, in a complete pass that found its reduction: the printer's own
    // mode, which a person may keep for it. None when both or neither agree.
    std::optional<IatMode> modeThatAloneAgrees() const;
};

// The operator's message when no Z reduction matched the serial number and date: the serial
// number in quotes (so that a blank shows), the date, and what to check.
std::string noReductionText(const std::string& serial, const CalendarDate& date);
// The same of a verification that found none.
std::string noReductionText(const VerificationResult& result);

// With more than one Z reduction of the printer on the day: that there are several and which one
// was used; empty otherwise.
std::string severalReductionsText(const VerificationResult& result);

// "Todos os totais conferem em truncamento e não em arredondamento: confira a configuração de
// IAT da impressora.": the totals agree only under the IAT mode that was not chosen.
std::string otherModeText(const VerificationResult& result);

// Why totals that differ must not be corrected: no Z reduction was found (zeros agree with
// nothing), or every total agrees under the other IAT mode and not under the chosen one (the
// printer almost surely works in that mode, and a correction would write the wrong mode's
// differences).
enum class CorrectionBar { None, NoReduction, OtherIatMode };
CorrectionBar correctionBar(const VerificationResult& result);
// The message of a bar: noReductionText or otherModeText; empty for none.
std::string correctionBarText(const VerificationResult& result);
const char* correctionBarName(CorrectionBar bar);  // "no-reduction", "iat-mode": for programs

}  // namespace conferez
