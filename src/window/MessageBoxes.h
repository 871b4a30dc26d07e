#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace conferez {

// The program's name, the title of every box it shows.
inline const QString kProgramName = QStringLiteral("conferez");

// The modal boxes of the window, behind an interface so that a test can answer them without a
// modal loop. Each call returns once the operator has closed the box.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A message for the operator: information icon, one OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // The error box: stop icon, one OK button.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A dialog of the window (Detalhes, Desfazer), filled and ready: shown modally, and its
    // result (QDialog::Accepted or Rejected) once it is closed.
    virtual int showDialog(QDialog& dialog) = 0;
};

// The boxes of a running program, with QMessageBox.
class QtMessageBoxes : public MessageBoxes {
  public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    int showDialog(QDialog& dialog) override;
};

// The text the error box shows for an error's message: a full stop is added after a non-empty
// message whose last character sorts after ".", so nothing is added after ".", " ", "," or "-".
QString errorBoxText(const QString& message);

}  // namespace conferez
