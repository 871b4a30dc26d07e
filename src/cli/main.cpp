#include "cli/Cli.h"
#include "platform/System.h"

int main(int argc, char* argv[]) {
    // Before anything holds the password: see prepareProcess for what each system allows.
    conferez::platform::prepareProcess();
    // Whoever may change the program's folder may put in it what the program reads or loads.
    if (auto warning = conferez::platform::programFolderWarning())
        conferez::platform::warnOnce(*warning);
    return conferez::cli::run(conferez::platform::arguments(argc, argv));
}
