// The server stopped, unreachable or killing our connection, and a store that it rejects: each
// time nothing is lost or half-written, the error box tells, and the window goes on working with
// the next "Filtrar" or "Corrigir".
#include <gtest/gtest.h>

#include "PrivateServer.h"
#include "Scenario.h"
#include "WindowDriver.h"
#include "support/TestServer.h"

namespace conferez::faults {
namespace {

const std::string kNothingShown = " |  |  |  | ";
const std::string kAllZero = "0 | 0 | 0 | 0 | 0";

void connectToSharedServer(WindowDriver& window, const ScratchDatabase& db) {
    const test::ServerAddress& a = test::serverAddress();
    window.connectTo(a.socket, a.user, a.password, db.name());
}

std::string itemsChecksum(AdminClient& admin, const std::string& database) {
    return admin.rows("CHECKSUM TABLE `" + database + "`.itens").at(0).at(1);
}

TEST(ServerFaults, ServerKilledDuringTheItemWalk) {
    PrivateServer& server = PrivateServer::instance();
    ScratchDatabase db(server.socket(), "walk");
    const std::string& name = db.name();
    std::string before;
    {
        AdminClient& admin = db.admin();
        // Coupon 1 with one item, then (counter 2 missing) coupon 3 with far more item rows than
        // the line to the server holds: the rest of the walk is still on the server when the
        // missing-coupon message comes up at coupon 3, and the server dies while it is open.
        addReductions(admin, kSerial, "301.50");
        addItem(admin, addMovement(admin, kSerial, 1, 101), "1", "1.00");
        const std::string big = addMovement(admin, kSerial, 3, 102);
        admin.run(
            "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
            "valDesconto, cancelado) SELECT " +
            big + ", 1, 1, 0.01, 0, 0, 'N' FROM seq_1_to_30000");
        before = itemsChecksum(admin, name);
    }

    WindowDriver window;
    window.connectTo(server.socket(), "root", "", name);
    window.type("edtNumero", kSerial);
    window.tickMissingCoupons();
    window.boxes.onInformation = [&](const QString&) {
        if (server.running())
            server.kill();
    };
    window.filtrar();
    ASSERT_EQ(window.boxes.boxes.size(), 2);
    EXPECT_EQ(window.boxes.boxes[0].text,
              QStringLiteral("Os itens ou o Cupom CCF :2 Está faltando."));
    EXPECT_EQ(window.boxes.boxes[1].kind, QStringLiteral("error"));
    // The reason, not an empty "SQL Error: ": the client reports it on the connection only.
    const QString error = window.boxes.boxes[1].text;
    EXPECT_TRUE(error.startsWith(QStringLiteral("SQL Error: Lost connection")) ||
                error.startsWith(QStringLiteral("SQL Error: Server has gone away")))
        << error.toStdString();
    // The walk's rows were taken in before the message waited on the operator, so the server
    // held nothing half sent: the walk ends with the full sums, and the coupon scan is what
    // finds the server gone. The pass is unfinished, so a correction will not trust it.
    EXPECT_EQ(window.sales(), "301 | 0 | 0 | 0 | 301");
    EXPECT_FALSE(window.form->state().verification.complete);

    // "Corrigir" while the server is down: it writes nothing; its closing verification cannot
    // connect, and that is the error shown.
    window.corrigir();
    ASSERT_EQ(window.boxes.errors().size(), 2);
    EXPECT_TRUE(window.boxes.errors()[1].startsWith(QStringLiteral("SQL Error: Can't connect")))
        << window.boxes.errors()[1].toStdString();

    server.start();
    db.reconnect();
    AdminClient& admin = db.admin();
    EXPECT_EQ(itemsChecksum(admin, name), before) << "the item rows changed";

    window.boxes.onInformation = nullptr;
    window.filtrar();
    EXPECT_EQ(window.boxes.errors().size(), 2);
    EXPECT_EQ(window.sales(), "301 | 0 | 0 | 0 | 301");
    EXPECT_EQ(window.differences(), "0,5 | 0 | 0 | 0 | 0,5");
    window.corrigir();
    EXPECT_EQ(window.boxes.errors().size(), 2);
    EXPECT_EQ(window.differences(), kAllZero);
    // Among the rows of quantity 1 the walk takes the first by key: coupon 1's item of 1,00.
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM itens WHERE valUn = 1.50"), "1");
}

TEST(ServerFaults, UnreachableAtStartUpAndAtFiltrar) {
    PrivateServer& server = PrivateServer::instance();
    ScratchDatabase db(server.socket(), "down");
    addOneItemDay(db.admin(), kSerial, "10.00", "10.00");
    server.stop();

    WindowDriver window;  // start-up touches no database: the window opens
    EXPECT_TRUE(window.form->isVisible());
    EXPECT_TRUE(window.boxes.boxes.isEmpty());

    window.connectTo(server.socket(), "root", "", db.name());
    window.type("edtNumero", kSerial);
    window.filtrar();
    ASSERT_EQ(window.boxes.errors().size(), 1);
    EXPECT_TRUE(window.boxes.errors()[0].startsWith(QStringLiteral("SQL Error: Can't connect")))
        << window.boxes.errors()[0].toStdString();
    EXPECT_FALSE(window.form->database().connection.isOpen());
    EXPECT_EQ(window.sales(), kNothingShown);

    server.start();
    window.filtrar();
    EXPECT_EQ(window.boxes.errors().size(), 1);
    EXPECT_EQ(window.sales(), "10 | 0 | 0 | 0 | 10");
    EXPECT_EQ(window.differences(), kAllZero);
}

TEST(ServerFaults, ConnectionKilledBetweenFiltrarAndCorrigir) {
    ScratchDatabase db("", "conferez_faults_kill");  // the suite's server: only our connection dies
    AdminClient& admin = db.admin();
    const std::string item = addOneItemDay(admin, kSerial, "10.00", "10.25");

    WindowDriver window;
    connectToSharedServer(window, db);
    window.type("edtNumero", kSerial);
    window.filtrar();
    ASSERT_EQ(window.differences(), "0,25 | 0 | 0 | 0 | 0,25");

    const auto ours = admin.rows("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = " +
                                 admin.quote(db.name()) + " AND ID <> CONNECTION_ID()");
    ASSERT_EQ(ours.size(), 1u);
    admin.run("KILL CONNECTION " + ours[0][0]);

    window.corrigir();
    ASSERT_EQ(window.boxes.errors().size(), 1);
    EXPECT_TRUE(window.boxes.errors()[0].startsWith(QStringLiteral("SQL Error: ")))
        << window.boxes.errors()[0].toStdString();
    EXPECT_EQ(admin.scalar("SELECT valUn FROM itens WHERE idItem = " + item), "10.0000");
    // The closing verification opened a new connection and shows the figures as they are.
    EXPECT_EQ(window.differences(), "0,25 | 0 | 0 | 0 | 0,25");

    window.corrigir();
    EXPECT_EQ(window.boxes.errors().size(), 1);
    EXPECT_EQ(window.differences(), kAllZero);
    EXPECT_EQ(admin.scalar("SELECT valUn FROM itens WHERE idItem = " + item), "10.2500");
}

TEST(ServerFaults, StoreRejectedInTheMiddleOfACorrection) {
    ScratchDatabase db("", "conferez_faults_trigger");
    AdminClient& admin = db.admin();
    // A cancelled item (cancellations 5,00 on the items, 5,10 on the printer) and a discounted
    // one (0,50 and 0,60): two corrections, two stores, in this order.
    addReductions(admin, kSerial, "11.20", "5.10", "0.60");
    const std::string movement = addMovement(admin, kSerial, 1, 101);
    const std::string cancelled = addItem(admin, movement, "1", "5.00", "0", "S");
    const std::string discounted = addItem(admin, movement, "2", "3.00", "0.50", "N");
    admin.run(
        "CREATE TABLE gravacoes (n INT);"
        "CREATE TRIGGER recusa_a_segunda BEFORE UPDATE ON itens FOR EACH ROW BEGIN"
        " IF (SELECT COUNT(*) FROM gravacoes) >= 1 THEN"
        " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Gravacao recusada pelo servidor';"
        " END IF; INSERT INTO gravacoes VALUES (1); END");

    WindowDriver window;
    connectToSharedServer(window, db);
    window.type("edtNumero", kSerial);
    window.filtrar();
    ASSERT_EQ(window.differences(), "0,2 | 0,1 | 0,1 | 0 | 0");

    window.corrigir();
    // The stores share one transaction: the refusal of the second rolls the first back, and the
    // message says so of each; the closing verification shows the day as it was.
    ASSERT_EQ(window.boxes.errors().size(), 1);
    const QString error = window.boxes.errors().front();
    EXPECT_TRUE(error.startsWith("SQL Error: Gravacao recusada pelo servidor\n"))
        << error.toStdString();
    EXPECT_TRUE(error.contains("Não gravado: valUn do item " + QString::fromStdString(cancelled)))
        << error.toStdString();
    EXPECT_TRUE(
        error.contains("Não gravado: valDesconto do item " + QString::fromStdString(discounted)))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("Nenhum valor foi gravado.")) << error.toStdString();
    EXPECT_EQ(admin.scalar("SELECT valUn FROM itens WHERE idItem = " + cancelled), "5.0000");
    EXPECT_EQ(admin.scalar("SELECT valDesconto FROM itens WHERE idItem = " + discounted), "0.5000");
    EXPECT_EQ(window.differences(), "0,2 | 0,1 | 0,1 | 0 | 0");
    EXPECT_TRUE(window.form->state().verification.complete);

    admin.run("DROP TRIGGER recusa_a_segunda");
    window.corrigir();
    EXPECT_EQ(window.boxes.errors().size(), 1);
    EXPECT_EQ(admin.scalar("SELECT valUn FROM itens WHERE idItem = " + cancelled), "5.1000");
    EXPECT_EQ(admin.scalar("SELECT valDesconto FROM itens WHERE idItem = " + discounted), "0.6000");
    // The larger discount lowers the items' net sale, which the same correction brings back.
    EXPECT_EQ(window.differences(), "0 | 0 | 0 | 0 | 0");
}

}  // namespace
}  // namespace conferez::faults
