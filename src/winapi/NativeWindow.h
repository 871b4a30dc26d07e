#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/Controller.h"
#include "form/Form.h"
#include "form/FrontEnd.h"
#include "passes/PassState.h"
#include "winapi/MessageBoxes.h"
#include "winapi/PageOpener.h"
#include "winapi/WindowObject.h"

namespace conferez::winapi {

// The one window of the Windows build, made with the Windows API from the same form table as the
// Qt window: the same controls, captions, places, keyboard order and texts, and the same
// controller behind the buttons. The form's geometry is in pixels at 96 dpi and is scaled by the
// screen's dpi, so the window stays crisp at 125 and 150 %.
class NativeWindow : public form::FrontEnd, private WindowObject {
  public:
    // defaultPassword: the initial text of the password edit and the connection's password.
    // boxes: where messages and errors go; MessageBoxW when null, else not owned and must outlive
    // the window. dpi: the screen's when 0. Nothing connects to the database here.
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

    form::Controller& controller() { return controller_; }
    DatabaseObjects& database() { return controller_.database(); }
    PassState& state() { return controller_.state(); }
    // Where "Mês" hands its page; a ShellPageOpener unless set. Not owned.
    void setPageOpener(form::PageOpener* opener) { controller_.setPageOpener(opener); }
    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { controller_.setJournalFile(std::move(file)); }
    std::filesystem::path journalFile() const { return controller_.journalFile(); }

    // The front end.
    FormInputs inputs() override;
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override;
    void showColour(PairIndex pair, Colour colour) override;
    void showOtherMode(PairIndex pair, const std::string& hint) override;
    void showMessage(const std::string& message) override;
    void focusDate() override;
    void showDetails(const reports::DetailsTable& table) override;
    bool confirmUndo(const std::string& question, const std::vector<reports::RunRow>& runs,
                     const std::vector<reports::UndoRow>& preview) override;
    void setIatMode(IatMode iatMode) override;
    void enableButtons(bool detalhes, bool desfazer) override;
    void showWaitCursor(bool shown) override;
    void showError(const std::string& text) override;
    void showDay(const std::string& serial, const CalendarDate& date) override;
    void showPrinters(const std::vector<std::string>& serials) override;
    bool showProgress(const std::string& line) override;
    form::MonthChoice showMonth(const form::MonthView& view, bool firstShow) override;
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<form::MonthCorrectionRow>& rows) override;

  private:
    void attach(HWND handle) override { form_ = handle; }
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND makeControl(std::size_t index);
    void setUp(std::size_t index, HWND control, POINT offset);
    void addToolTip(std::size_t index, const wchar_t* text);
    void chainTabOrder();
    void setInputs(const FormInputs& inputs);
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
    // Whether the progress line of a long step shows, and "Parar" was clicked meanwhile.
    bool progressShown_ = false;
    bool stopAsked_ = false;
    // What the operator typed into the serial number, without the completion.
    std::wstring typedSerial_;
    bool completing_ = false;
    // The text colour of each sales total, once a pass has given one.
    std::array<std::optional<COLORREF>, kPairCount> salesColours_{};

    ShellPageOpener shellOpener_;
    form::Controller controller_{*this, &shellOpener_};
};

}  // namespace conferez::winapi
