#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/Form.h"
#include "form/FormWindow.h"
#include "winapi/DatePicker.h"
#include "winapi/Dialogs.h"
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
    // The area the dialogs fit in, in screen coordinates; the work area of the window's screen
    // unless set (tests: a screen of another size).
    void setDialogArea(RECT area) { dialogArea_ = area; }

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
    form::UndoAnswer confirmUndo(const form::UndoQuestion& question) override;
    void showError(const std::string& text) override;
    void showPrinters(const std::vector<std::string>& serials) override;
    form::MonthChoice showMonth(const form::MonthView& view, bool firstShow) override;
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<form::MonthCorrectionRow>& rows) override;
    void showMonthResult(const std::string& summary, const MonthCorrectionResult& result) override;
    // From any thread: a message posted to the window ends its wait.
    void wake() override;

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
    void waitForWindowEvents(int milliseconds) override;
    void setWaitCursor(bool shown) override;
    Dialog::Frame dialogFrame() const;

    void attach(HWND handle) override { form_ = handle; }
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND makeControl(std::size_t index);
    void setUp(std::size_t index, HWND control, POINT offset);
    void addToolTip(std::size_t index, const wchar_t* text);
    UINT_PTR toolOf(std::size_t index) const;
    void chainTabOrder();
    void setDifferenceCaption(std::size_t index, const std::wstring& caption);
    void fitComboHeight(HWND combo, int height);
    // A whole serial number fits the combo box's edit: its face a pixel smaller at a time where the
    // window's is too wide for it.
    void fitSerialFont(HWND combo);
    // The width of a text in the serial number's face.
    int serialTextWidth(const std::wstring& text) const;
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
    HFONT serialFont_ = nullptr;  // the serial number's, when the window's is too wide for it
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

    std::optional<RECT> dialogArea_;
    // The date picker's typing and a date pasted into it, before the picker sees the keys.
    DatePickerTyping dateTyping_;

    ShellPageOpener shellOpener_;
};

}  // namespace conferez::winapi
