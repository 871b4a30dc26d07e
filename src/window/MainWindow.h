#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "passes/PassState.h"
#include "passes/WindowPort.h"
#include "window/Form.h"
#include "window/MessageBoxes.h"
#include "window/PageOpener.h"

class QLabel;
class QLineEdit;

namespace conferez {

// The one window of the program, built from the form table: every input and output of the tool,
// the two command buttons, and the database objects and pass state that the passes share. Each
// control's objectName is the table's (edtNumero, rgIAT, ...), so it can be found with findChild.
class MainWindow : public QWidget, public WindowPort {
    Q_OBJECT

  public:
    // defaultPassword: the configured default password, the initial text of the password edit
    // and the connection's password. boxes: where messages and errors go; a QtMessageBoxes
    // when null, else not owned and must outlive the form. Nothing connects to the database here.
    explicit MainWindow(const std::string& defaultPassword = {}, MessageBoxes* boxes = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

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

    // Where "Mês" hands its page; a DesktopPageOpener unless set. Not owned.
    void setPageOpener(PageOpener* opener) { opener_ = opener ? opener : &desktopOpener_; }

    DatabaseObjects& database() { return database_; }
    PassState& state() { return state_; }

    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { journalFile_ = std::move(file); }
    const std::filesystem::path& journalFile() const { return journalFile_; }

    // The window port.
    FormInputs inputs() override;
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override;
    void showColour(PairIndex pair, Colour colour) override;
    void showOtherMode(PairIndex pair, const std::string& hint) override;
    void showMessage(const std::string& message) override;
    void focusDate() override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    class WaitCursor;
    void build(const std::string& defaultPassword);
    QWidget* makeControl(const form::Control& control, QWidget* parent);
    QLineEdit* makeEdit(const form::Control& control, QWidget* parent);
    QLabel* makeDifferenceLabel(const form::Control& control);
    void chainTabOrder();
    void setInputs(const FormInputs& inputs);
    void setDifferenceCaption(QLabel* label, const QString& caption);
    void runClickHandler(void (MainWindow::*handler)());
    // The enabled state of Detalhes and Desfazer from what the last pass found and the journal.
    void updateButtons();

    std::unique_ptr<QtMessageBoxes> ownBoxes_;
    MessageBoxes* boxes_;
    DatabaseObjects database_;
    PassState state_;
    std::filesystem::path journalFile_;
    DesktopPageOpener desktopOpener_;
    PageOpener* opener_ = &desktopOpener_;
    // The wait cursor of the running click handler, if it still shows; a box restores it.
    WaitCursor* waitCursor_ = nullptr;

    // The controls in the form table's order.
    template <class Widget>
    Widget* control(form::Role role, int pair = -1) const {
        return static_cast<Widget*>(controls_[form::indexOf(role, pair)]);
    }
    std::array<QWidget*, form::kControls.size()> controls_{};
};

}  // namespace conferez
