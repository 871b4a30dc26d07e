#include <sys/prctl.h>

#include <QApplication>
#include <cstring>
#include <iostream>

#include "settings/DefaultPassword.h"
#include "window/MainWindow.h"

// Start-up: the application, the one window, the event loop until the window closes. Nothing
// here touches the database; the first "Filtrar" does.
//   conferez                          opens the window
//   conferez --set-default-password   stores the default password read from standard input
int main(int argc, char* argv[]) {
    // The password is in this process's memory: no core file holds it, and no other process of
    // the same user may read it (ptrace, /proc/<pid>/mem).
    prctl(PR_SET_DUMPABLE, 0);
    if (argc == 2 && std::strcmp(argv[1], "--set-default-password") == 0)
        return conferez::settings::setDefaultPasswordFromStandardInput();

    QApplication application(argc, argv);
    QApplication::setApplicationName(conferez::kProgramName);
    QApplication::setQuitOnLastWindowClosed(true);

    std::string defaultPassword;
    try {
        defaultPassword = conferez::settings::readDefaultPassword();
    } catch (const std::exception& e) {
        // The window still opens; the operator can type the password.
        std::cerr << "conferez: " << e.what() << '\n';
    }

    conferez::MainWindow window(defaultPassword);
    window.show();
    return QApplication::exec();
}
