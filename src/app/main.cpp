#include <sys/prctl.h>

#include <QApplication>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/Version.h"
#include "settings/DefaultPassword.h"
#include "settings/PrinterModes.h"
#include "window/MainWindow.h"

// Start-up: the application, the one window, the event loop until the window closes. Nothing
// here touches the database; the first "Filtrar" does.
//   conferez                          opens the window
//   conferez --set-default-password   stores the default password read from standard input
//   conferez --version, --help        print the version or the usage (the man page is made of them)
int main(int argc, char* argv[]) {
    // The password is in this process's memory: no core file holds it, and no other process of
    // the same user may read it (ptrace, /proc/<pid>/mem).
    prctl(PR_SET_DUMPABLE, 0);
    if (argc == 2 && std::strcmp(argv[1], "--set-default-password") == 0)
        return conferez::settings::setDefaultPasswordFromStandardInput();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "conferez " << conferez::kVersion << '\n';
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << "Uso: conferez [OPÇÃO]\n"
                     "Abre a janela Verificação de Movimentação ECF: confere a redução Z de uma\n"
                     "impressora fiscal com os itens de venda do banco de movimentação da loja e\n"
                     "corrige os valores dos itens quando os totais não batem. O mesmo trabalho\n"
                     "pela linha de comando: conferez-cli --help.\n"
                     "\n"
                     "Opções:\n"
                     "  --set-default-password  guarda a senha padrão da conexão, lida da entrada\n"
                     "                          padrão\n"
                     "  --help                  mostra esta ajuda\n"
                     "  --version               mostra a versão\n";
        return 0;
    }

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
    // Each printer's kept IAT mode, read anew whenever the window needs it.
    window.controller().setKeptModes([] { return conferez::settings::PrinterModes().all(); });
    // A day that agrees in one mode alone teaches its printer's.
    window.controller().setModeKeeper([](const std::string& serial, conferez::IatMode mode) {
        conferez::settings::PrinterModes().set(serial, conferez::iatNumber(mode));
    });
    window.show();
    return QApplication::exec();
}
