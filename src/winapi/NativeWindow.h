#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "passes/PassState.h"
#include "passes/WindowPort.h"
#include "winapi/MessageBoxes.h"
#include "winapi/PageOpener.h"
#include "window/Form.h"

namespace conferez::winapi {

// The one window of the Windows build, made with the Windows API from the same form table as the
// Qt window: the same controls, captions, places, keyboard order and texts, the same passes,
// journal and error texts. The form's geometry is in pixels at 96 dpi and is scaled by the
// screen's dpi, so the window stays crisp at 125 and 150 %.
class NativeWindow : public WindowPort {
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

    // "Filtrar" and "Corrigir". They raise what the passes raise; the buttons call them through
    // the error box.
    void onFiltrar();
    void onCorrigir();
    // "Detalhes": the breakdown of the date's reduction in its dialog.
    void onDetalhes();
    // "Desfazer": the day's runs and what the undo of the newest correction not yet undone puts
    // back; once confirmed, undone as the command line's undo does, conflicts left alone and
    // listed, the closing verification's figures on the form.
    void onDesfazer();
    // "Mês": the month page of the date's month written to the user's cache folder and opened.
    void onMes();

    // Where "Mês" hands its page; a ShellPageOpener unless set. Not owned.
    void setPageOpener(PageOpener* opener) { opener_ = opener ? opener : &shellOpener_; }

    DatabaseObjects& database() { return database_; }
    PassState& state() { return state_; }

    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { journalFile_ = std::move(file); }
    std::filesystem::path journalFile() const;

    // The window port.
    FormInputs inputs() override;
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override;
    void showColour(PairIndex pair, Colour colour) override;
    void showOtherMode(PairIndex pair, const std::string& hint) override;
    void showMessage(const std::string& message) override;
    void focusDate() override;

  private:
    static LRESULT CALLBACK windowProcedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND makeControl(std::size_t index);
    void addToolTip(std::size_t index, const wchar_t* text);
    void chainTabOrder();
    void setInputs(const FormInputs& inputs);
    void setText(HWND control, const std::string& text);
    void setDifferenceCaption(std::size_t index, const std::wstring& caption);
    void runClickHandler(void (NativeWindow::*handler)());
    void endWaitCursor();
    // The enabled state of Detalhes and Desfazer from what the last pass found and the journal.
    void updateButtons();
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
    // The text colour of each sales total, once a pass has given one.
    std::array<std::optional<COLORREF>, kPairCount> salesColours_{};

    DatabaseObjects database_;
    PassState state_;
    std::filesystem::path journalFile_;
    ShellPageOpener shellOpener_;
    PageOpener* opener_ = &shellOpener_;
};

}  // namespace conferez::winapi
