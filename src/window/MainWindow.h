#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "form/Form.h"
#include "form/FormWindow.h"
#include "window/MessageBoxes.h"
#include "window/PageOpener.h"

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QTimer;

namespace conferez {

// The faces the window may take, the first installed one: the layout's own, then faces of about
// its width.
QStringList windowFaces();

// The one window of the program, built from the form table: every input and output of the tool
// and the buttons, whose steps the form's controller runs. Each control's objectName is the
// table's (edtNumero, rgIAT, ...), so it can be found with findChild.
class MainWindow : public QWidget, public form::FormWindow {
    Q_OBJECT

  public:
    // defaultPassword: the configured default password, the initial text of the password edit
    // and the connection's password. boxes: where messages and errors go; a QtMessageBoxes
    // when null, else not owned and must outlive the form. Nothing connects to the database here.
    // "Mês" hands its page to a DesktopPageOpener unless setPageOpener() says otherwise.
    explicit MainWindow(const std::string& defaultPassword = {}, MessageBoxes* boxes = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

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
    // From any thread: an event posted to the window ends its wait.
    void wake() override;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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

    QWidget* makeControl(const form::Control& control, QWidget* parent);
    QLineEdit* makeEdit(const form::Control& control, QWidget* parent);
    QLabel* makeDifferenceLabel(const form::Control& control);
    void chainTabOrder();
    void setDifferenceCaption(QLabel* label, const QString& caption);
    void offerPrinters(QLineEdit* serial);
    void fitSerialFont(QLineEdit* serial);
    void stopOnEscape();

    std::unique_ptr<QtMessageBoxes> ownBoxes_;
    MessageBoxes* boxes_;
    DesktopPageOpener desktopOpener_;

    // The controls in the form table's order.
    template <class Widget>
    Widget* control(form::Role role, int pair = -1) const {
        return static_cast<Widget*>(controls_[form::indexOf(role, pair)]);
    }
    std::array<QWidget*, form::kControls.size()> controls_{};
    QStringListModel* printers_ = nullptr;  // the serial number edit's list
    QCompleter* printerCompleter_ = nullptr;
    QTimer* waitLimit_ = nullptr;  // ends a wait for events that none ends sooner
};

}  // namespace conferez
