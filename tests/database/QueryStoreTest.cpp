#include <gtest/gtest.h>

#include <stdexcept>

#include "DatabaseFixture.h"

namespace conferez::db {
namespace {

const char* const kItemQuery =
    "SELECT idMovimentacao, idItem, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal, "
    "cancelado FROM itens WHERE idMovimentacao = :idMovimentacao ORDER BY qtde, idItem";

const char* const kRowNotFound =
    "SQL Error: Row not found: it was changed or deleted by another user; nothing was written";

Currency amount(std::int64_t count) {
    return Currency::fromCount(count);
}

class ItemStore : public DatabaseTest {
  protected:
    explicit ItemStore(test::Schema schema = test::Schema::Standard) : DatabaseTest(schema) {}

    void SetUp() override {
        DatabaseTest::SetUp();
        database.run(
            "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
            "valDesconto, subTotal, cancelado) VALUES "
            "(1, 10, 100, 1.000, 10.0000, 0.0000, NULL, 10.0000, 'N'),"
            "(2, 10, 101, 2.000, 5.5000, 0.0000, 0.0000, 11.0000, 'N')");
        q1.setSQL(kItemQuery);
        q1.setParam("idMovimentacao", 10);
        q1.open();
    }

    // idItem, valUn, valAcrecimo, valDesconto and subTotal of every item, as the server holds them.
    std::string items() {
        std::string out;
        for (const auto& row : database.queryRows(
                 "SELECT idItem, valUn, valAcrecimo, valDesconto, subTotal FROM itens "
                 "ORDER BY idItem, valUn, valDesconto")) {
            for (const auto& v : row) out += v + " ";
            out += "| ";
        }
        return out;
    }

    void store(const char* column, Currency value) {
        q1.edit();
        q1.setCurrency(column, value);
        q1.post();
    }
};

TEST_F(ItemStore, WritesOnlyTheChangedColumnOfTheRowFoundByItsKey) {
    q1.next();
    ASSERT_EQ(q1.asInteger("idItem"), 2);
    // Another client changes a column that this store does not write.
    database.exec("UPDATE itens SET valDesconto = 1.5 WHERE idItem = 2");
    q1.edit();
    q1.setCurrency("valUn", amount(62500));
    EXPECT_EQ(q1.asCurrency("valUn"), amount(62500));
    q1.post();
    EXPECT_EQ(q1.asCurrency("valUn"), amount(62500));
    EXPECT_EQ(q1.value("valUn"), Variant(6.25));
    EXPECT_EQ(q1.asString("valUn"), "6.2500");
    EXPECT_EQ(items(), "1 10.0000 0.0000 NULL 10.0000 | 2 6.2500 0.0000 1.5000 11.0000 | ");
    // The stored value stays in the result when the walk comes back to the row.
    q1.first();
    EXPECT_EQ(q1.asCurrency("valUn"), amount(100000));
    q1.next();
    EXPECT_EQ(q1.asCurrency("valUn"), amount(62500));
}

// A store made ready on a result and sent once the result is gone, as a correction sends what it
// decided from an earlier read: the same UPDATE, naming the row by the values read; a second
// store made ready on the same row names it by the first one's value.
TEST_F(ItemStore, AStoreMadeReadyIsSentAfterTheResultIsGone) {
    q1.next();
    q1.edit();
    q1.setCurrency("valUn", amount(62500));
    const std::optional<UpdateSpec> price = q1.stageStore();
    EXPECT_EQ(q1.asCurrency("valUn"), amount(62500)) << "the row counts as stored";
    q1.edit();
    q1.setCurrency("valAcrecimo", amount(5000));
    const std::optional<UpdateSpec> increase = q1.stageStore();
    q1.edit();
    q1.setCurrency("valDesconto", amount(0));
    EXPECT_FALSE(q1.stageStore()) << "nothing changes: nothing to send";
    ASSERT_TRUE(price && increase);
    EXPECT_EQ(items(), "1 10.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | ")
        << "nothing is sent while made ready";
    q1.close();
    storeRow(connection, *price);
    storeRow(connection, *increase);
    EXPECT_EQ(items(), "1 10.0000 0.0000 NULL 10.0000 | 2 6.2500 0.5000 0.0000 11.0000 | ");
}

TEST_F(ItemStore, AStoreMadeReadyFindsItsRowChangedAndWritesNothing) {
    q1.edit();
    q1.setCurrency("valUn", amount(110000));
    const std::optional<UpdateSpec> price = q1.stageStore();
    ASSERT_TRUE(price);
    database.exec("UPDATE itens SET valUn = 10.01 WHERE idItem = 1");
    try {
        storeRow(connection, *price);
        FAIL() << "the store went through";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Conflict);
        EXPECT_STREQ(e.what(), kRowNotFound);
    }
    EXPECT_EQ(items(), "1 10.0100 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | ");
}

TEST_F(ItemStore, NothingChangedSendsNothing) {
    database.exec(
        "CREATE TRIGGER no_updates BEFORE UPDATE ON itens FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no updates'");
    store("valUn", amount(100000));
    EXPECT_EQ(q1.asCurrency("valUn"), amount(100000));
}

TEST_F(ItemStore, ARejectedStoreLeavesEarlierStoresCommitted) {
    database.exec(
        "CREATE TRIGGER limit_discount BEFORE UPDATE ON itens FOR EACH ROW "
        "BEGIN IF NEW.valDesconto > 100 THEN "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'desconto acima do limite'; END IF; END");
    store("valUn", amount(90000));
    q1.next();
    EXPECT_EQ(errorOf([&] { store("valDesconto", amount(5000000)); }),
              "SQL Error: desconto acima do limite");
    EXPECT_EQ(q1.asCurrency("valDesconto"), Currency());
    EXPECT_EQ(items(), "1 9.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | ");
    // The edit ended with the failure: a later store starts afresh.
    store("valAcrecimo", amount(2500));
    EXPECT_EQ(items(), "1 9.0000 0.0000 NULL 10.0000 | 2 5.5000 0.2500 0.0000 11.0000 | ");
}

TEST_F(ItemStore, EditingNeedsAnOpenRow) {
    EXPECT_EQ(errorOf([&] { q1.setCurrency("valUn", amount(1)); }),
              "ZQuery1: The row is not in editing");
    q1.edit();
    EXPECT_EQ(errorOf([&] { q1.setCurrency("valor", amount(1)); }),
              "ZQuery1: Field 'valor' not found");
    q2.setSQL("SELECT valUn FROM itens WHERE idItem = 99");
    q2.open();
    EXPECT_EQ(errorOf([&] { q2.edit(); }), "ZQuery2: Cannot edit: the result has no row");
}

// The statements this test's connection sends, as the server's general log records them.
class StatementLog {
  public:
    StatementLog(test::TestDatabase& database, Query& probe) : database_(database) {
        probe.setSQL("SELECT CONNECTION_ID() AS id");
        probe.open();
        thread_ = std::to_string(probe.asInteger("id"));
        // The log is the server's, and tests run side by side: one at a time turns it on and off.
        if (database_.queryScalar("SELECT GET_LOCK('conferez-statement-log', 120)") != "1")
            throw std::runtime_error("the statement log stayed in another test's hands");
        database_.exec("SET GLOBAL log_output = 'TABLE'");
        database_.exec("SET GLOBAL general_log = 1");
    }
    ~StatementLog() {
        database_.exec("SET GLOBAL general_log = 0");
        database_.exec("DO RELEASE_LOCK('conferez-statement-log')");
    }

    // The texts of the statements prepared since the log started that begin with `start`.
    std::vector<std::string> prepared(const std::string& start) {
        std::vector<std::string> texts;
        for (const auto& row :
             database_.queryRows("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log "
                                 "WHERE thread_id = " +
                                 thread_ + " AND command_type = 'Prepare' ORDER BY event_time")) {
            if (row.at(0).rfind(start, 0) == 0)
                texts.push_back(row.at(0));
        }
        return texts;
    }

  private:
    test::TestDatabase& database_;
    std::string thread_;
};

TEST_F(ItemStore, LooksTheKeyUpOncePerResultAndSendsNoLimitWithTheWholeKey) {
    StatementLog log(database, q3);
    store("valUn", amount(90000));
    q1.next();
    store("valDesconto", amount(10000));
    EXPECT_EQ(items(), "1 9.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 1.0000 11.0000 | ");
    EXPECT_EQ(log.prepared("SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE").size(),
              1u);
    const auto updates = log.prepared("UPDATE");
    ASSERT_EQ(updates.size(), 2u);
    for (const std::string& u : updates) {
        EXPECT_EQ(u.find("LIMIT"), std::string::npos) << u;
        EXPECT_NE(u.find("WHERE `idItem` = ?"), std::string::npos) << u;
    }
    // A new result looks the key up again: the table may have changed meanwhile.
    q1.close();
    q1.open();
    store("valUn", amount(80000));
    EXPECT_EQ(log.prepared("SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE").size(),
              2u);
}

// A joined result stores into the one instance of the table that the changed column comes from,
// the row named by that instance's own key.
TEST_F(ItemStore, AJoinedResultStoresIntoTheInstanceItsColumnComesFrom) {
    q2.setSQL(
        "SELECT b.idItem AS nextId, b.valUn AS nextValUn, a.idItem, a.valUn FROM itens a "
        "INNER JOIN itens b ON b.idItem = a.idItem + 1");
    q2.open();
    ASSERT_EQ(q2.asInteger("idItem"), 1);
    q2.edit();
    q2.setCurrency("valUn", amount(70000));
    q2.post();
    EXPECT_EQ(items(), "1 7.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | ");
    q2.edit();
    q2.setCurrency("nextValUn", amount(60000));
    q2.post();
    EXPECT_EQ(items(), "1 7.0000 0.0000 NULL 10.0000 | 2 6.0000 0.0000 0.0000 11.0000 | ");
    // Columns of two instances in one store: which row is meant cannot be said.
    q2.edit();
    q2.setCurrency("valUn", amount(10000));
    q2.setCurrency("nextValUn", amount(10000));
    EXPECT_EQ(errorOf([&] { q2.post(); }), "ZQuery2: Field 'valUn' cannot be stored");
    EXPECT_EQ(items(), "1 7.0000 0.0000 NULL 10.0000 | 2 6.0000 0.0000 0.0000 11.0000 | ");
}

// A store whose row another client changed or deleted since it was read writes nothing and says
// so, instead of passing for a stored correction.
struct Interference {
    const char* what;
    test::Schema schema;
    const char* statement;
};

class StoreAfterInterference : public ItemStore,
                               public ::testing::WithParamInterface<Interference> {
  protected:
    StoreAfterInterference() : ItemStore(GetParam().schema) {}
};

TEST_P(StoreAfterInterference, RaisesAndWritesNothing) {
    database.exec(GetParam().statement);
    const std::string before = items();
    EXPECT_EQ(errorOf([&] { store("valUn", amount(77700)); }), kRowNotFound);
    EXPECT_EQ(items(), before);
    EXPECT_EQ(q1.asCurrency("valUn"), amount(100000));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreAfterInterference,
    ::testing::Values(Interference{"KeyedRowDeleted", test::Schema::Standard,
                                   "DELETE FROM itens WHERE idItem = 1"},
                      Interference{"KeyChanged", test::Schema::Standard,
                                   "UPDATE itens SET idItem = 7 WHERE idItem = 1"},
                      // The key still names the row, but the value read is gone: never
                      // overwritten with the old value plus the difference.
                      Interference{"KeyedValueChanged", test::Schema::Standard,
                                   "UPDATE itens SET valUn = 5 WHERE idItem = 1"},
                      // Even the very value the store would write: the value read is gone.
                      Interference{"KeyedValueAlreadyWritten", test::Schema::Standard,
                                   "UPDATE itens SET valUn = 7.77 WHERE idItem = 1"},
                      Interference{"UnkeyedRowChanged", test::Schema::ItensWithoutKey,
                                   "UPDATE itens SET valDesconto = 0 WHERE idItem = 1"},
                      Interference{"UnkeyedRowDeleted", test::Schema::ItensWithoutKey,
                                   "DELETE FROM itens WHERE idItem = 1"}),
    [](const auto& info) { return info.param.what; });

class ItemStoreWithoutKey : public ItemStore {
  protected:
    ItemStoreWithoutKey() : ItemStore(test::Schema::ItensWithoutKey) {}
};

TEST_F(ItemStoreWithoutKey, FindsTheRowByEveryColumnNullsIncluded) {
    // Row 1 holds a null valDesconto: it is found with IS NULL.
    store("valUn", amount(110000));
    // A second store on the same row finds it by the value just stored.
    store("valAcrecimo", amount(5000));
    EXPECT_EQ(q1.asCurrency("valUn"), amount(110000));
    EXPECT_EQ(items(), "1 11.0000 0.5000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | ");
}

TEST_F(ItemStoreWithoutKey, ChangesOneOfTwoEqualRows) {
    database.exec("INSERT INTO itens SELECT * FROM itens WHERE idItem = 2");
    q1.close();
    q1.open();
    q1.next();
    StatementLog log(database, q3);
    store("valDesconto", amount(10000));
    const auto updates = log.prepared("UPDATE");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find(" LIMIT 1"), std::string::npos) << updates[0];
    EXPECT_EQ(items(),
              "1 10.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | "
              "2 5.5000 0.0000 1.0000 11.0000 | ");
}

// A forward-only walk keeps the rows it will decide with; held afterwards, they are read, moved
// through and stored as a held result's rows, with or without a key to name them by.
struct KeptCase {
    const char* name;
    test::Schema schema;
};

class KeptRows : public ItemStore, public ::testing::WithParamInterface<KeptCase> {
  protected:
    KeptRows() : ItemStore(GetParam().schema) {}
};

TEST_P(KeptRows, AreHeldOnceTheWalkEndsAndStoredAsHeldRows) {
    database.exec(
        "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
        "valDesconto, subTotal, cancelado) VALUES (3, 10, 102, 3.000, 1.2500, NULL, 0.0000, "
        "3.7500, 'S')");
    q1.close();
    q1.setForwardOnly(true);
    q1.open();
    EXPECT_THROW(q1.holdKeptRows(), DatabaseError);  // not read to its end
    for (; !q1.eof(); q1.next()) {
        if (q1.asInteger("idItem") != 2)
            q1.keepRow();
    }
    q1.holdKeptRows();
    ASSERT_EQ(q1.recordCount(), 2);
    EXPECT_EQ(q1.asInteger("idItem"), 1);
    EXPECT_TRUE(q1.value("valDesconto").isNull());
    q1.next();
    EXPECT_EQ(q1.asInteger("idItem"), 3);
    EXPECT_EQ(q1.asString("cancelado"), "S");
    EXPECT_TRUE(q1.value("valAcrecimo").isNull());
    q1.next();
    EXPECT_TRUE(q1.eof());
    q1.seek(1);
    store("valUn", amount(15000));
    q1.first();
    store("valUn", amount(110000));
    store("valUn", amount(120000));  // named by the value just stored
    EXPECT_EQ(items(),
              "1 12.0000 0.0000 NULL 10.0000 | 2 5.5000 0.0000 0.0000 11.0000 | "
              "3 1.5000 NULL 0.0000 3.7500 | ");
    q1.close();
    q1.setForwardOnly(true);
    q1.open();
    for (; !q1.eof(); q1.next()) {
    }
    q1.holdKeptRows();
    EXPECT_EQ(q1.recordCount(), 0);
    EXPECT_TRUE(q1.eof());
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptRows,
                         ::testing::Values(KeptCase{"ByKey", test::Schema::Standard},
                                           KeptCase{"ByEveryColumn",
                                                    test::Schema::ItensWithoutKey}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::db
