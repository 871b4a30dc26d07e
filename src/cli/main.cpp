#include "cli/Cli.h"
#include "platform/System.h"

int main(int argc, char* argv[]) {
    // Before anything holds the password: see prepareProcess for what each system allows.
    conferez::platform::prepareProcess();
    return conferez::cli::run(conferez::platform::arguments(argc, argv));
}
