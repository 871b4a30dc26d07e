// What both systems share: the warnings for the person and the program folder's check.
#include <iostream>
#include <mutex>
#include <set>

#include "platform/System.h"

namespace conferez::platform {

namespace {
// Guards both the handler and the set of texts already given.
std::mutex warningsLock;
std::function<void(const std::string&)> warningHandler;
std::set<std::string> warned;
}  // namespace

void setWarningHandler(std::function<void(const std::string&)> handler) {
    const std::lock_guard lock(warningsLock);
    warningHandler = std::move(handler);
}

// The text is recorded before it is shown, so of two threads with the same warning only one gives
// it.
void warnOnce(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        const std::lock_guard lock(warningsLock);
        if (!warned.insert(text).second)
            return;
        // The handler is copied and called after the lock is released: a handler that itself
        // warns, or sets another handler, would otherwise deadlock on this non-recursive mutex.
        handler = warningHandler;
    }
    if (handler)
        handler(text);
    else
        std::cerr << "conferez: " << text << '\n';
}

// An unknown folder gives no warning, as there is nothing to judge or name. Otherwise the reason
// from whyOthersMayChange goes between brackets in the text.
std::optional<std::string> programFolderWarning() {
    const std::filesystem::path folder = programFolder();
    if (folder.empty())
        return std::nullopt;
    const std::optional<std::string> reason = whyOthersMayChange(folder);
    if (!reason)
        return std::nullopt;
    return "Atenção: outros usuários deste computador podem alterar a pasta do programa, " +
           pathText(folder) + " (" + *reason +
           "). Quem a altera pode pôr nela arquivos que o conferez lê ou carrega ao conectar. " +
#ifdef _WIN32
           "Instale o conferez com o instalador (conferez-setup), que o põe em Arquivos de "
           "Programas, ou veja no LEIA-ME onde descompactar o zip.";
#else
           "Instale o conferez pelo pacote .deb, que o põe em /usr/bin.";
#endif
}

}  // namespace conferez::platform
