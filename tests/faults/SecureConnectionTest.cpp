// A server reached with TLS, as a chain's central server is across the internet: the option
// files say how (the CA, verification), the window's settings say where and who.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "PrivateServer.h"
#include "database/Connection.h"
#include "database/DatabaseError.h"
#include "database/Query.h"

namespace conferez::faults {
namespace {

const std::string kUser = "conferez_tls";
const std::string kPassword = "senha-da-rede-7Q";

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// A private server with TLS on: a CA of the test's own signs the server's certificate (for
// 127.0.0.1); a second CA, unrelated, is the wrong one. One login with a password, reachable
// over TCP.
class TlsServer {
  public:
    TlsServer() {
        char folder[] = "/tmp/conferez-tls.XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("TLS server: cannot make a temporary folder");
        folder_ = folder;
        const std::string d = "'" + folder_ + "'";
        const std::string quiet = " >/dev/null 2>&1";
        for (const char* ca : {"ca", "other-ca"}) {
            run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=conferez " +
                std::string(ca) + "' -keyout " + d + "/" + ca + "-key.pem -out " + d + "/" + ca +
                ".pem" + quiet);
        }
        run("openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout " + d +
            "/server-key.pem -out " + d + "/server.csr" + quiet);
        std::ofstream(folder_ + "/server.ext") << "subjectAltName=IP:127.0.0.1\n";
        run("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca-key.pem -CAcreateserial -extfile " + d + "/server.ext -out " + d + "/server.pem" +
            quiet);
        std::ofstream(folder_ + "/mysqld-options")
            << "--ssl-ca=" << folder_ << "/ca.pem\n--ssl-cert=" << folder_
            << "/server.pem\n--ssl-key=" << folder_ << "/server-key.pem\n";
        run("'" + std::string(CONFEREZ_SOURCE_DIR) + "/scripts/mariadb-private.sh' start " + d +
            quiet);
        std::ifstream(folder_ + "/port") >> port_;
        AdminClient admin(folder_ + "/mysqld.sock");
        for (const char* host : {"localhost", "127.0.0.1"}) {
            const std::string account = "'" + kUser + "'@'" + host + "'";
            admin.run("CREATE USER " + account + " IDENTIFIED BY " + admin.quote(kPassword) +
                      "; GRANT ALL ON *.* TO " + account);
        }
    }
    ~TlsServer() {
        const std::string stop = "'" + std::string(CONFEREZ_SOURCE_DIR) +
                                 "/scripts/mariadb-private.sh' stop '" + folder_ +
                                 "' >/dev/null 2>&1";
        if (std::system(stop.c_str()) != 0)
            std::cerr << "the TLS test server in " << folder_ << " did not stop\n";
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& folder() const { return folder_; }
    unsigned port() const { return port_; }
    std::string status(const std::string& name) {
        AdminClient admin(folder_ + "/mysqld.sock");
        return admin.scalar(
            "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" +
            name + "'");
    }

  private:
    std::string folder_;
    unsigned port_ = 0;
};

// Relays one loopback connection to the server and keeps every byte the client sent. It listens
// on 127.0.0.1 unless given another loopback address (every 127.x.y.z reaches this machine).
class RecordingProxy {
  public:
    explicit RecordingProxy(unsigned serverPort, in_addr_t listenOn = INADDR_LOOPBACK)
        : serverPort_(serverPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        address.sin_addr.s_addr = htonl(listenOn);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("proxy: cannot listen on the loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { relay(); });
    }
    ~RecordingProxy() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    unsigned port() const { return port_; }
    // What the client sent, once the relay ended.
    std::string fromClient() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return fromClient_;
    }

  private:
    static sockaddr_in loopback(unsigned port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    void relay() {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&waiting, 1, 100) == 0) {
        }
        if (stop_)
            return;
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(serverPort_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char buffer[16384];
            for (;;) {
                pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                const int ready = ::poll(fds, 2, 100);
                if (ready == 0) {
                    if (stop_)
                        break;
                    continue;
                }
                if (ready < 0)
                    break;
                if (fds[0].revents) {
                    const ssize_t n = ::read(client, buffer, sizeof buffer);
                    if (n <= 0 || ::write(server, buffer, n) != n)
                        break;
                    fromClient_.append(buffer, static_cast<std::size_t>(n));
                }
                if (fds[1].revents) {
                    const ssize_t n = ::read(server, buffer, sizeof buffer);
                    if (n <= 0 || ::write(client, buffer, n) != n)
                        break;
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    unsigned serverPort_;
    int listener_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string fromClient_;
};

// The one TLS server of this test process, started at the first use.
TlsServer& tlsServer() {
    static TlsServer server;
    return server;
}

class SecureConnection : public ::testing::Test {
  protected:
    // The window's settings for the server, with the option file given.
    void configure(db::Connection& connection, const std::string& options, unsigned port) {
        optionFile_ = server_.folder() + "/client-" + uniqueName("") + ".cnf";
        std::ofstream(optionFile_) << options;
        connection.setOptionFile(optionFile_);
        connection.setHostName("127.0.0.1");
        connection.setSocket("");
        connection.setPort(port);
        connection.setUser(kUser);
        connection.setPassword(kPassword);
        connection.setDatabase("mysql");
    }

    TlsServer& server_ = tlsServer();
    std::string optionFile_;
};

std::string sessionCipher(db::Connection& connection) {
    db::Query q(connection, "ZQuery1");
    q.setSQL(
        "SELECT VARIABLE_VALUE AS cipher FROM information_schema.SESSION_STATUS WHERE "
        "VARIABLE_NAME = 'SSL_CIPHER'");
    q.open();
    return q.asString("cipher");
}

struct TlsFiles {
    const char* what;
    std::string options;  // $dir stands for the server's folder
};

void PrintTo(const TlsFiles& files, std::ostream* out) {
    *out << files.what;
}

class RightCa : public SecureConnection, public ::testing::WithParamInterface<TlsFiles> {};

// The files say how to reach the server safely; the settings, which also appear in the files
// with other values, say where and as whom, and win.
TEST_P(RightCa, TheSessionIsEncrypted) {
    std::string options = GetParam().options;
    for (std::size_t at; (at = options.find("$dir")) != std::string::npos;)
        options.replace(at, 4, server_.folder());
    const std::string before = server_.status("SSL_FINISHED_ACCEPTS");
    db::Connection connection;
    configure(connection, options, server_.port());
    connection.open();
    EXPECT_NE(sessionCipher(connection), "");
    EXPECT_NE(server_.status("SSL_FINISHED_ACCEPTS"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RightCa,
    ::testing::Values(TlsFiles{"ClientGroup",
                               "[client]\nssl-ca=$dir/ca.pem\nssl-verify-server-cert=1\n"},
                      TlsFiles{"ConferezGroup",
                               "[client]\nhost=127.0.0.2\nport=1\nuser=someone\npassword=wrong\n"
                               "database=nothing_here\n[conferez]\nssl-ca=$dir/ca.pem\n"
                               "ssl-verify-server-cert=1\n"}),
    [](const auto& info) { return info.param.what; });

TEST_F(SecureConnection, WithoutTheFilesTheSessionIsInTheClear) {
    db::Connection connection;
    configure(connection, "", server_.port());
    connection.open();
    EXPECT_EQ(sessionCipher(connection), "");
}

// The error that opening the connection raises, or "<no error>".
std::string openingError(db::Connection& connection) {
    try {
        connection.open();
    } catch (const db::DatabaseError& e) {
        return e.what();
    }
    return "<no error>";
}

// What an operator reads after the client's text when TLS is refused, whichever check failed.
const std::string kTlsRefused = "\nA conexão segura (TLS) foi recusada: confira";

// A server whose certificate the CA does not sign is refused before the login: the client says
// nothing but its request for TLS and the TLS handshake, and the server never sees a login.
TEST_F(SecureConnection, AWrongCaIsRefusedBeforeTheLogin) {
    const std::string deniedBefore = server_.status("ACCESS_DENIED_ERRORS");
    const std::string acceptedBefore = server_.status("SSL_FINISHED_ACCEPTS");
    RecordingProxy proxy(server_.port());
    db::Connection connection;
    configure(connection,
              "[client]\nssl-ca=" + server_.folder() + "/other-ca.pem\nssl-verify-server-cert=1\n",
              proxy.port());
    const std::string error = openingError(connection);
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    EXPECT_NE(error.find("TLS/SSL error"), std::string::npos) << error;
    EXPECT_NE(error.find(kTlsRefused), std::string::npos) << error;
    EXPECT_FALSE(connection.isOpen());

    const std::string sent = proxy.fromClient();
    // The first packet is the 32-byte request to switch to TLS, which holds no login; after it
    // only TLS records follow, their first a handshake.
    ASSERT_GE(sent.size(), 36u + 5u);
    EXPECT_EQ(sent.substr(0, 3), std::string("\x20\x00\x00", 3));
    EXPECT_EQ(sent[36], '\x16');
    EXPECT_EQ(sent.find(kUser), std::string::npos);
    EXPECT_EQ(sent.find(kPassword), std::string::npos);
    EXPECT_EQ(server_.status("ACCESS_DENIED_ERRORS"), deniedBefore);
    EXPECT_EQ(server_.status("SSL_FINISHED_ACCEPTS"), acceptedBefore);
}

// The right CA, but the server reached at an address its certificate does not name (127.0.0.2,
// where the certificate names 127.0.0.1): refused, with the same explanation.
TEST_F(SecureConnection, AServerItsCertificateDoesNotNameIsRefused) {
    RecordingProxy proxy(server_.port(), INADDR_LOOPBACK + 1);
    db::Connection connection;
    configure(connection,
              "[client]\nssl-ca=" + server_.folder() + "/ca.pem\nssl-verify-server-cert=1\n",
              proxy.port());
    connection.setHostName("127.0.0.2");
    const std::string error = openingError(connection);
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    EXPECT_NE(error.find(kTlsRefused), std::string::npos) << error;
    EXPECT_FALSE(connection.isOpen());
}

}  // namespace
}  // namespace conferez::faults
