/*
 * Shows the operator's boxes modally: both kinds of message go through one helper and differ only
 * in their icon, while a dialog arrives ready-made and is just run until it closes.
 */
#include "window/MessageBoxes.h"

#include <QDialog>
#include <QMessageBox>

#include "passes/ErrorText.h"

namespace conferez {

namespace {

void showModal(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // texts from the database are shown as they are
    box.exec();
}

}  // namespace

void QtMessageBoxes::information(QWidget* parent, const QString& title, const QString& text) {
    showModal(QMessageBox::Information, parent, title, text);
}

void QtMessageBoxes::error(QWidget* parent, const QString& title, const QString& text) {
    showModal(QMessageBox::Critical, parent, title, text);
}

int QtMessageBoxes::showDialog(QDialog& dialog) {
    return dialog.exec();
}

QString errorBoxText(const QString& message) {
    // The text passes through errorText as UTF-8 and back, so accented letters survive.
    return QString::fromStdString(errorText(message.toStdString()));
}

}  // namespace conferez
