#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "passes/PassState.h"
#include "passes/WindowPort.h"
#include "window/MessageBoxes.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The one window of the program: every input and output of the tool, the two command buttons,
// and the database objects and pass state that the passes share. Each control's objectName is
// its name (edtNumero, rgIAT, ...), so it can be found with findChild.
class TForm1 : public QWidget, public conferez::WindowPort {
    Q_OBJECT

  public:
    // defaultPassword: the configured default password, the initial text of the password edit
    // and the connection's password. boxes: where messages and errors go; a QtMessageBoxes
    // when null, else not owned and must outlive the form. Nothing connects to the database here.
    explicit TForm1(const std::string& defaultPassword = {},
                    conferez::MessageBoxes* boxes = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // "Filtrar" and "Corrigir". They raise what the passes raise; the buttons call them through
    // the error box.
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);

    conferez::DatabaseObjects& database() { return database_; }
    conferez::PassState& state() { return state_; }

    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { journalFile_ = std::move(file); }
    const std::filesystem::path& journalFile() const { return journalFile_; }

    // The window port.
    std::string text(conferez::Control c) override;
    void setText(conferez::Control c, const std::string& text) override;
    void setTextColor(conferez::Control c, conferez::Rgb colour) override;
    void setHint(conferez::Control c, const std::string& hint) override;
    void showMessage(const std::string& message) override;
    void focusDate() override;
    conferez::CalendarDate date() override;
    int iatIndex() override;
    bool missingCouponsChecked() override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    class WaitCursor;
    void runClickHandler(void (TForm1::*handler)(QObject*), QObject* sender);
    QLineEdit* labelledEdit(QWidget* parent, const char* name, const QString& caption,
                            const QRect& geometry, bool rightAligned);
    QLabel* differenceLabel(const char* name, const QRect& geometry);
    void setDifferenceCaption(QLabel* label, const QString& caption);
    QLineEdit* edit(conferez::Control c) const;
    QLabel* label(conferez::Control c) const;

    std::unique_ptr<conferez::QtMessageBoxes> ownBoxes_;
    conferez::MessageBoxes* boxes_;
    conferez::DatabaseObjects database_;
    conferez::PassState state_;
    std::filesystem::path journalFile_;
    // The wait cursor of the running click handler, if it still shows; a box restores it.
    WaitCursor* waitCursor_ = nullptr;

    QFrame* Panel2 = nullptr;
    QLineEdit* edtHostNameDestino = nullptr;
    QLineEdit* edtUsuarioDestino = nullptr;
    QLineEdit* edtSenhaDestino = nullptr;
    QLineEdit* edtDBDestino = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLineEdit* edtNumero = nullptr;
    QGroupBox* rgIAT = nullptr;
    std::array<QRadioButton*, 2> rgIATItems{};
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* edtVBECF = nullptr;
    QLineEdit* edtCanECF = nullptr;
    QLineEdit* edtDescECF = nullptr;
    QLineEdit* edtAcresECF = nullptr;
    QLineEdit* edtLiquidoECF = nullptr;
    QLineEdit* edtVB = nullptr;
    QLineEdit* edtCan = nullptr;
    QLineEdit* edtDesc = nullptr;
    QLineEdit* edtAcres = nullptr;
    QLineEdit* edtLiquido = nullptr;
    QLabel* lVB = nullptr;
    QLabel* lCanc = nullptr;
    QLabel* lDesc = nullptr;
    QLabel* lAcres = nullptr;
    QLabel* lLiquido = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* lVersao = nullptr;  // the about line: "conferez" and the version
};
