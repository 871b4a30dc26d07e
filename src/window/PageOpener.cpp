/*
 * Hands a local file to the desktop's default handler as a file URL and turns a refused launch
 * into an exception that names the path.
 */
#include "window/PageOpener.h"

#include <QDesktopServices>
#include <QUrl>
#include <stdexcept>

#include "platform/System.h"

namespace conferez {

void DesktopPageOpener::open(const std::filesystem::path& file) {
    const std::string text = platform::pathText(file);
    const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!QDesktopServices::openUrl(url))
        throw std::runtime_error("Não foi possível abrir " + text + " no navegador");
}

}  // namespace conferez
