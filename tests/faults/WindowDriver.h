#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "form/Form.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"

namespace conferez::faults {

// Answers every box at once and remembers it; a test may act while a message box is "open".
class ScriptedBoxes : public MessageBoxes {
  public:
    struct Box {
        QString kind, text;
    };
    QList<Box> boxes;
    std::function<void(const QString&)> onInformation;
    int dialogAnswer = 0;  // what every dialog answers: declined unless a test accepts

    void information(QWidget*, const QString&, const QString& text) override {
        boxes.append({QStringLiteral("information"), text});
        if (onInformation)
            onInformation(text);
    }
    void error(QWidget*, const QString&, const QString& text) override {
        boxes.append({QStringLiteral("error"), text});
    }
    // A dialog is closed at once with dialogAnswer.
    int showDialog(QDialog&) override {
        boxes.append({QStringLiteral("dialog"), {}});
        return dialogAnswer;
    }
    QList<QString> errors() const {
        QList<QString> out;
        for (const Box& b : boxes) {
            if (b.kind == QStringLiteral("error"))
                out.append(b.text);
        }
        return out;
    }
};

// The real window, offscreen, driven as the operator drives it: typing into edits and clicking
// the two buttons, with the boxes answered by ScriptedBoxes.
class WindowDriver {
  public:
    WindowDriver() : form(std::make_unique<MainWindow>("", &boxes)) { form->show(); }

    // The connection edits, and the socket that "localhost" reaches (not a setting of the window).
    void connectTo(const std::string& socket, const std::string& user, const std::string& password,
                   const std::string& database) {
        form->database().connection.setSocket(socket);
        type("edtHostNameDestino", "localhost");
        type("edtUsuarioDestino", user);
        type("edtSenhaDestino", password);
        type("edtDBDestino", database);
    }
    void type(const char* edit, const std::string& text) {
        form->findChild<QLineEdit*>(QString::fromLatin1(edit))
            ->setText(QString::fromStdString(text));
    }
    std::string text(const char* edit) const {
        return form->findChild<QLineEdit*>(QString::fromLatin1(edit))->text().toStdString();
    }
    void filtrar() { click(form::Role::Filtrar); }
    void corrigir() { click(form::Role::Corrigir); }
    void desfazer() { click(form::Role::Desfazer); }
    bool enabled(form::Role button) const {
        const char* name = form::kControls[form::indexOf(button)].objectName;
        return form->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
    }
    void tickMissingCoupons() {
        const char* name = form::kControls[form::indexOf(form::Role::MissingCoupons)].objectName;
        form->findChild<QWidget*>(QString::fromLatin1(name))->setProperty("checked", true);
    }

    // The five sales totals and the five differences as shown.
    std::string sales() const {
        return join({"edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"}, false);
    }
    std::string differences() const {
        return join({"lVB", "lCanc", "lDesc", "lAcres", "lLiquido"}, true);
    }

    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;

  private:
    void click(form::Role button) {
        const char* name = form::kControls[form::indexOf(button)].objectName;
        form->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        QCoreApplication::processEvents();
    }
    std::string join(std::initializer_list<const char*> names, bool labels) const;
};

}  // namespace conferez::faults
