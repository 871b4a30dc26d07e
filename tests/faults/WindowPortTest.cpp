// The window on a server listening on a port of its own (the fault tests' private server, never
// the default port): reached through the port typed after the host name, through an option
// file's port when the window gives none, and from the installation's [conferez] group, which
// also gives the window its initial host, user and database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "PrivateServer.h"
#include "Scenario.h"
#include "WindowDriver.h"

namespace conferez::faults {
namespace {

// A private option file of its own, in a private folder, named by CONFEREZ_OPTION_FILE for as
// long as it lives (a window's connection takes the variable when it is made).
class NamedOptionFile {
  public:
    explicit NamedOptionFile(const std::string& text) {
        char folder[] = "/tmp/conferez-window-port.XXXXXX";
        folder_ = ::mkdtemp(folder);
        path_ = folder_ + "/my.cnf";
        std::ofstream(path_) << text;
        ::chmod(path_.c_str(), 0600);
        if (const char* old = std::getenv("CONFEREZ_OPTION_FILE"))
            old_ = old;
        ::setenv("CONFEREZ_OPTION_FILE", path_.c_str(), 1);
    }
    ~NamedOptionFile() {
        old_ ? ::setenv("CONFEREZ_OPTION_FILE", old_->c_str(), 1)
             : ::unsetenv("CONFEREZ_OPTION_FILE");
        std::filesystem::remove_all(folder_);
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_, path_;
    std::optional<std::string> old_;
};

struct PortCase {
    const char* name;
    std::string hostName;    // typed into Host Name; empty: the initial one kept
    std::string optionFile;  // {port} and {database} stand for the server's
    bool typeSettings;       // user and database typed too, else the initial ones kept
};

std::string filled(std::string text, const std::string& port, const std::string& database) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{port}", port},
          std::pair<std::string, std::string>{"{database}", database}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

TEST(WindowPort, TheWindowReachesAServerOnAnotherPort) {
    PrivateServer& server = PrivateServer::instance();
    if (!server.running())
        server.start();
    ScratchDatabase shop(server.socket(), "port");
    addOneItemDay(shop.admin(), kSerial, "10.00", "10.25");
    const std::string port = std::to_string(server.port());
    ASSERT_NE(port, "0");
    ASSERT_NE(port, "3306");

    const PortCase cases[] = {
        {"host:porta", "127.0.0.1:{port}", "", true},
        // "localhost" alone would take the local socket: a port typed means TCP.
        {"localhost:porta", "localhost:{port}", "", true},
        {"the option file's port", "127.0.0.1", "[client]\nport = {port}\n", true},
        {"the [conferez] group: host, user, database and port", "",
         "[conferez]\nhost = 127.0.0.1\nport = {port}\nuser = root\ndatabase = {database}\n",
         false},
        {"the [conferez] group's host:porta", "",
         "[conferez]\nhost = 127.0.0.1:{port}\nuser = root\ndatabase = {database}\n", false},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedOptionFile file(filled(c.optionFile, port, shop.name()));
        WindowDriver window;
        window.form->setJournalFile(file.folder() + "/journal.sqlite3");
        if (c.typeSettings) {
            EXPECT_EQ(window.text("edtHostNameDestino"), "localhost");  // as always
            window.type("edtUsuarioDestino", "root");
            window.type("edtDBDestino", shop.name());
        } else {
            EXPECT_EQ(window.text("edtUsuarioDestino"), "root");
            EXPECT_EQ(window.text("edtDBDestino"), shop.name());
        }
        if (!c.hostName.empty())
            window.type("edtHostNameDestino", filled(c.hostName, port, shop.name()));
        else
            EXPECT_NE(window.text("edtHostNameDestino"), "localhost");
        window.type("edtSenhaDestino", "");
        window.type("edtNumero", kSerial);
        window.filtrar();
        ASSERT_TRUE(window.boxes.errors().isEmpty()) << window.boxes.errors().first().toStdString();
        EXPECT_EQ(window.sales(), "10 | 0 | 0 | 0 | 10");
        // "Corrigir" on the same settings: the form has not changed since "Filtrar".
        window.corrigir();
        EXPECT_TRUE(window.boxes.errors().isEmpty());
        EXPECT_EQ(window.sales(), "10,25 | 0 | 0 | 0 | 10,25");
        shop.admin().run("UPDATE itens SET valUn = 10.00");  // the next case starts over
    }
}

// A port that is no port is the operator's mistake, said in Portuguese before any server is
// reached; nothing on the form changes.
TEST(WindowPort, ABadPortIsAClearError) {
    WindowDriver window;
    window.type("edtHostNameDestino", "127.0.0.1:33o6");
    window.type("edtNumero", kSerial);
    window.filtrar();
    ASSERT_EQ(window.boxes.errors().size(), 1);
    EXPECT_EQ(window.boxes.errors().first().toStdString(),
              "SQL Error: Host Name '127.0.0.1:33o6': a porta depois de ':' deve ser um número de "
              "1 a 65535 (servidor:porta, ou [endereço IPv6]:porta)");
    EXPECT_FALSE(window.form->database().connection.isOpen());
}

}  // namespace
}  // namespace conferez::faults
