#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/Form.h"
#include "form/FormWindow.h"
#include "winapi/MessageBoxes.h"
#include "winapi/PageOpener.h"
#include "winapi/WindowObject.h"

namespace conferez::winapi {

// The one window of the Windows build, made with the Windows API from the same form table as the
// Qt window: the same controls, captions, places, keyboard order and texts, and the same
// controller behind the buttons. The form's geometry is in pixels at 96 dpi and is scaled by the
// screen's dpi, so the window stays crisp at 125 and 150 %.
class NativeWindow : public form::FormWindow, private WindowObject {
  public:
    // defaultPassword: the initial text of the password edit and the connection's password.
    // boxes: where messages and errors go; MessageBoxW when null, else not owned and must outlive
    // the window. dpi: the screen's when 0. Nothing connects to the database here. "Mês" hands
    // its page to a ShellPageOpener unless setPageOpener() says otherwise.
    explicit NativeWindow(const std::string& defaultPassword = {}, MessageBoxes* boxes = nullptr,
                          int dpi = 0);
    ~NativeWindow() override;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    HWND handle() const { return form_; }
    // Shows the window at the top left corner with the keyboard focus on "Filtrar".
    void show(int showCommand = SW_SHOWNORMAL);
    // Closing the window ends the message loop (PostQuitMessage) when set.
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }

    // A control by its object name as the form table gives it; an edit's caption is
    // "<edit's name>Label". Null when there is none.
    HWND control(std::string_view objectName) const;
    // What shows when the pointer rests on a control (its tool tip), UTF-8.
    std::string hint(std::string_view objectName) const;
    int dpi() const { return dpi_; }
    // A length of the form table, in pixels at this window's dpi.
    int scaled(int pixelsAt96) const;

    // The front end's boxes, dialogs, cursor and printer list.
    void showMessage(const std::string& message) override;
    void showDetails(const reports::DetailsTable& table) override;
    bool confirmUndo(const std::string& question, const std::vector<reports::RunRow>& runs,
                     const std::vector<reports::UndoRow>& preview) override;
    void showWaitCursor(bool shown) override;
    void showError(const std::string& text) override;
    void showPrinters(const std::vector<std::string>& serials) override;
    form::MonthChoice showMonth(const form::MonthView& view, bool firstShow) override;
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<form::MonthCorrectionRow>& rows) override;

  private:
    std::string controlText(std::size_t row) const override;
    std::optional<CalendarDate> controlDate(std::size_t row) const override;
    bool isControlChecked(std::size_t row) const override;
    void setControlText(std::size_t row, const std::string& text) override;
    void setControlDate(std::size_t row, const CalendarDate& date) override;
    void checkControl(std::size_t row, bool checked) override;
    void setControlColour(std::size_t row, Rgb colour) override;
    void setControlHint(std::size_t row, const std::string& hint) override;
    void enableControl(std::size_t row, bool enabled) override;
    void showControl(std::size_t row, bool shown) override;
    void focusControl(std::size_t row) override;
    void handlePendingEvents() override;

    void attach(HWND handle) override { form_ = handle; }
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND makeControl(std::size_t index);
    void setUp(std::size_t index, HWND control, POINT offset);
    void addToolTip(std::size_t index, const wchar_t* text);
    UINT_PTR toolOf(std::size_t index) const;
    void chainTabOrder();
    void setDifferenceCaption(std::size_t index, const std::wstring& caption);
    void fitComboHeight(HWND combo, int height);
    // Completes what the operator typed into the serial number with the first printer of the
    // list it begins, the completed rest selected so that the next key replaces it.
    void completeSerial();
    void pickSerial();
    RECT scaledRect(const form::Geometry& g, int offsetX = 0, int offsetY = 0) const;

    std::unique_ptr<SystemMessageBoxes> ownBoxes_;
    MessageBoxes* boxes_;
    int dpi_;
    HWND form_ = nullptr;
    HWND toolTips_ = nullptr;
    HFONT font_ = nullptr;
    bool quitOnClose_ = false;
    bool waiting_ = false;
    // The controls in the form table's order, and the captions of the edits that have one.
    std::array<HWND, form::kControls.size()> controls_{};
    std::array<HWND, form::kControls.size()> captions_{};
    // What the operator typed into the serial number, without the completion.
    std::wstring typedSerial_;
    bool completing_ = false;
    // The text colour of each edit a pass gave one (the sales totals).
    std::array<std::optional<COLORREF>, form::kControls.size()> textColours_{};

    ShellPageOpener shellOpener_;
};

}  // namespace conferez::winapi
