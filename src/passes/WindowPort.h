#pragma once

#include <cstdint>
#include <string>

namespace conferez {

// The controls that the passes read or write.
enum class Control {
    edtHostNameDestino,
    edtUsuarioDestino,
    edtSenhaDestino,
    edtDBDestino,
    edtNumero,
    edtVBECF,
    edtCanECF,
    edtDescECF,
    edtAcresECF,
    edtLiquidoECF,
    edtVB,
    edtCan,
    edtDesc,
    edtAcres,
    edtLiquido,
    lVB,
    lCanc,
    lDesc,
    lAcres,
    lLiquido,
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kRed{255, 0, 0};

struct CalendarDate {
    int year = 2017, month = 1, day = 13;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// What the passes may do with the window. The Qt window implements it with its widgets; the
// command line and the tests implement it without any.
class WindowPort {
  public:
    virtual ~WindowPort() = default;
    virtual std::string text(Control c) = 0;  // an edit's text or a label's caption
    virtual void setText(Control c, const std::string& text) = 0;
    virtual void setTextColor(Control c, Rgb colour) = 0;  // amount edits only
    // The text a control shows when the pointer rests on it; empty for none. Difference labels.
    virtual void setHint(Control c, const std::string& hint) = 0;
    // A modal message titled with the program's name and one OK button; returns once closed.
    virtual void showMessage(const std::string& message) = 0;
    virtual void focusDate() = 0;
    virtual CalendarDate date() = 0;
    virtual int iatIndex() = 0;  // 0 rounding, anything else (-1 for none) truncation
    virtual bool missingCouponsChecked() = 0;
};

}  // namespace conferez
