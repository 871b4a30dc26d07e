#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "form/Controller.h"
#include "form/Form.h"
#include "form/FrontEnd.h"
#include "passes/PassState.h"
#include "window/MessageBoxes.h"
#include "window/PageOpener.h"

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;

namespace conferez {

// The one window of the program, built from the form table: every input and output of the tool
// and the buttons, whose steps the form's controller runs. Each control's objectName is the
// table's (edtNumero, rgIAT, ...), so it can be found with findChild.
class MainWindow : public QWidget, public form::FrontEnd {
    Q_OBJECT

  public:
    // defaultPassword: the configured default password, the initial text of the password edit
    // and the connection's password. boxes: where messages and errors go; a QtMessageBoxes
    // when null, else not owned and must outlive the form. Nothing connects to the database here.
    explicit MainWindow(const std::string& defaultPassword = {}, MessageBoxes* boxes = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    form::Controller& controller() { return controller_; }
    DatabaseObjects& database() { return controller_.database(); }
    PassState& state() { return controller_.state(); }
    // Where "Mês" hands its page; a DesktopPageOpener unless set. Not owned.
    void setPageOpener(form::PageOpener* opener) { controller_.setPageOpener(opener); }
    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { controller_.setJournalFile(std::move(file)); }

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
    void showPrinters(const std::vector<std::string>& serials) override;
    void showDay(const std::string& serial, const CalendarDate& date) override;
    bool showProgress(const std::string& line) override;
    form::MonthChoice showMonth(const form::MonthView& view, bool firstShow) override;
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<form::MonthCorrectionRow>& rows) override;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* makeControl(const form::Control& control, QWidget* parent);
    QLineEdit* makeEdit(const form::Control& control, QWidget* parent);
    QLabel* makeDifferenceLabel(const form::Control& control);
    void chainTabOrder();
    void setInputs(const FormInputs& inputs);
    void setDifferenceCaption(QLabel* label, const QString& caption);
    void offerPrinters(QLineEdit* serial);
    void stopOnEscape();

    std::unique_ptr<QtMessageBoxes> ownBoxes_;
    MessageBoxes* boxes_;
    DesktopPageOpener desktopOpener_;
    form::Controller controller_{*this, &desktopOpener_};

    // The controls in the form table's order.
    template <class Widget>
    Widget* control(form::Role role, int pair = -1) const {
        return static_cast<Widget*>(controls_[form::indexOf(role, pair)]);
    }
    std::array<QWidget*, form::kControls.size()> controls_{};
    QStringListModel* printers_ = nullptr;  // the serial number edit's list
    QCompleter* printerCompleter_ = nullptr;
    // Whether the progress line of a long step shows, and "Parar" was clicked meanwhile.
    bool progressShown_ = false;
    bool stopAsked_ = false;
};

}  // namespace conferez
