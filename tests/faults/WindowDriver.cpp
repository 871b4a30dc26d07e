/*
 * Joins the texts of several of the window's widgets into one string, so a test compares them all
 * at once.
 */
#include "WindowDriver.h"

#include <QLabel>

namespace conferez::faults {

std::string WindowDriver::join(std::initializer_list<const char*> names, bool labels) const {
    std::string out;
    for (const char* name : names) {
        // Texts 10, 0 and 10 give "10 | 0 | 10".
        if (name != *names.begin())
            out += " | ";
        const QString n = QString::fromLatin1(name);
        out += labels ? form->findChild<QLabel*>(n)->text().toStdString()
                      : form->findChild<QLineEdit*>(n)->text().toStdString();
    }
    return out;
}

}  // namespace conferez::faults
