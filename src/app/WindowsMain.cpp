#include <windows.h>

#include <iostream>
#include <sstream>
#include <string>

#include "platform/System.h"
#include "platform/Version.h"
#include "settings/DefaultPassword.h"
#include "settings/PrinterModes.h"
#include "winapi/MessageBoxes.h"
#include "winapi/NativeWindow.h"
#include "winapi/PasswordPrompt.h"

namespace {

// A program of the Windows subsystem has no console: what it prints goes where its output was
// redirected (conferez.exe --version > versao.txt), else into a box.
void tell(const std::string& text) {
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE) {
        std::cout << text << std::flush;
        return;
    }
    conferez::winapi::SystemMessageBoxes().information(nullptr, conferez::winapi::kProgramName,
                                                       text);
}

const char* const kHelp =
    "Uso: conferez [OPÇÃO]\n"
    "Abre a janela Verificação de Movimentação ECF: confere a redução Z de uma\n"
    "impressora fiscal com os itens de venda do banco de movimentação da loja e\n"
    "corrige os valores dos itens quando os totais não batem.\n"
    "\n"
    "  --set-default-password  pede numa janela a senha padrão da conexão e a guarda\n"
    "  --help                  mostra esta ajuda\n"
    "  --version               mostra a versão\n"
    "\n"
    "O mesmo trabalho pela linha de comando: conferez-cli --help.\n";

// Asks for the default password in a small window of its own and stores it.
int setDefaultPassword() {
    conferez::winapi::SystemMessageBoxes boxes;
    std::optional<std::string> password = conferez::winapi::askDefaultPassword();
    if (!password)
        return 1;
    try {
        conferez::settings::writeDefaultPassword(*password);
        conferez::platform::wipe(*password);
    } catch (const std::exception& e) {
        conferez::platform::wipe(*password);
        boxes.error(nullptr, conferez::winapi::kProgramName, e.what());
        return 1;
    }
    boxes.information(nullptr, conferez::winapi::kProgramName,
                      "Senha padrão guardada em " +
                          conferez::platform::pathText(conferez::settings::defaultPasswordFile()));
    return 0;
}

}  // namespace

// Start-up: the one window and its message loop until the window closes. Nothing here touches
// the database; the first "Filtrar" does.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    conferez::platform::prepareProcess();
    const std::vector<std::string> arguments = conferez::platform::arguments(0, nullptr);
    if (arguments.size() == 1 && arguments[0] == "--set-default-password")
        return setDefaultPassword();
    if (arguments.size() == 1 && arguments[0] == "--version") {
        tell(std::string("conferez ") + conferez::kVersion + "\n");
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--help") {
        tell(kHelp);
        return 0;
    }
    if (!arguments.empty()) {
        tell(std::string("conferez: opção desconhecida: ") + arguments[0] + "\n\n" + kHelp);
        return 2;
    }

    // What the operator must know before trusting the window (a program folder that others may
    // change, an option file skipped) comes in a box of its own, each once.
    static conferez::winapi::SystemMessageBoxes warningBoxes;
    conferez::platform::setWarningHandler([](const std::string& text) {
        warningBoxes.error(nullptr, conferez::winapi::kProgramName, text);
    });
    if (auto warning = conferez::platform::programFolderWarning())
        conferez::platform::warnOnce(*warning);

    conferez::winapi::SystemMessageBoxes boxes;
    std::string defaultPassword;
    try {
        defaultPassword = conferez::settings::readDefaultPassword();
    } catch (const std::exception& e) {
        // The window still opens; the operator can type the password.
        boxes.error(nullptr, conferez::winapi::kProgramName, e.what());
    }
    conferez::winapi::NativeWindow window(defaultPassword, &boxes);
    // Each printer's kept IAT mode, read anew whenever the window needs it.
    window.controller().setKeptModes([] { return conferez::settings::PrinterModes().all(); });
    // A day that agrees in one mode alone teaches its printer's.
    window.controller().setModeKeeper([](const std::string& serial, conferez::IatMode mode) {
        conferez::settings::PrinterModes().set(serial, conferez::iatNumber(mode));
    });
    conferez::platform::wipe(defaultPassword);
    window.setQuitOnClose(true);
    window.show(showCommand);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager gives Tab and the arrow keys their meaning among the controls.
        if (!::IsDialogMessageW(window.handle(), &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}
