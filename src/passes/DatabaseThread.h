#pragma once

#include "database/Connection.h"

namespace conferez {

// What a thread other than the program's first needs to run passes: the client library made
// ready once, on the first thread, before any other starts (prepareDatabaseThreads), and held by
// the thread for as long as it runs them (a DatabaseThread).
inline void prepareDatabaseThreads() {
    db::initClientLibrary();
}
using DatabaseThread = db::ClientThread;

}  // namespace conferez
