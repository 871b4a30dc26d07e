// Movement data for the whole-pass benchmarks, written as files for LOAD DATA LOCAL INFILE, and
// the item query with its parameters written out for the database's own command-line client.
//
//   pass_bench_data verify N DIR SERIAL       N item rows that the item query returns, in a
//                                             realistic mix, plus rows it must leave out
//   pass_bench_data correction N DIR SERIAL [H]  N item rows of which none takes the discounts
//                                             correction until the last (ordered by quantity),
//                                             after H items of the day before (0 by default)
//   pass_bench_data item-query SERIAL COO_FROM COO_TO        the verification's item query
//   pass_bench_data correction-query SERIAL COO_FROM COO_TO  the correction's read
//   pass_bench_data chain PRINTERS DAYS DIR   a chain's month: PRINTERS printers, one reduction
//                                             a day for DAYS days of January 2017, 100 coupons
//                                             a day each, and the indexes a shop has
//
// The data commands write DIR/movimentacao.tsv, DIR/itens.tsv and DIR/load.sql (which loads them
// and adds the printer's reductions) and print "cooInicial cooFinal" of the reduction to measure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/SqlParameters.h"
#include "passes/Statements.h"

namespace {

constexpr const char* kDate = "2017-01-13";
constexpr const char* kPreviousDate = "2017-01-12";
constexpr const char* kOtherSerial = "OTHER000000000000001";
constexpr std::int64_t kFirstCoo = 1001;  // the previous reduction's COO is 1000

// A fixed-point amount as the server reads a DECIMAL: `units` of 10^-scale.
std::string decimal(std::int64_t units, int scale) {
    const bool negative = units < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : units;
    std::uint64_t divisor = 1;
    for (int i = 0; i < scale; ++i) divisor *= 10;
    std::string fraction = std::to_string(magnitude % divisor);
    fraction.insert(0, static_cast<std::size_t>(scale) - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / divisor) + "." + fraction;
}

// Half away from zero, from 10^-7 (thousandths of a quantity times ten-thousandths of a price)
// to cents; only for the printer's figures, which the benchmark need not match to the cent.
std::int64_t centsOf(std::int64_t tenMillionths) {
    return (tenMillionths + 50000) / 100000;
}

std::string sqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += c;
        quoted += c;
    }
    return quoted + "'";
}

struct Item {
    std::int64_t qtde;         // thousandths
    std::int64_t valUn;        // ten-thousandths
    std::int64_t valAcrecimo;  // ten-thousandths
    std::int64_t valDesconto;  // ten-thousandths
    char cancelado;
};

struct Totals {
    std::int64_t gross = 0, cancelled = 0, discounts = 0, increases = 0;  // cents
};

class Writer {
  public:
    Writer(const std::string& dir, std::string serial)
        : dir_(dir),
          serial_(std::move(serial)),
          movements_(dir + "/movimentacao.tsv"),
          items_(dir + "/itens.tsv") {
        if (!movements_ || !items_)
            throw std::runtime_error("cannot write into " + dir);
    }

    // One coupon of the printer under measure (counted in the COO range) or of a movement that
    // the item query leaves out; returns the movement's id.
    std::int64_t movement(const std::string& serial, char stMov, std::int64_t ccf,
                          std::int64_t numNF) {
        ++movementId_;
        movements_ << movementId_ << '\t' << ccf << '\t' << stMov << "\tCF\t" << serial << '\t'
                   << numNF << '\n';
        return movementId_;
    }

    // Closes the two data files without writing load.sql.
    void close() {
        movements_.close();
        items_.close();
        if (!movements_ || !items_)
            throw std::runtime_error("cannot write into " + dir_);
    }

    void item(std::int64_t movementId, const Item& i, std::int64_t product) {
        ++itemId_;
        // qtde * valUn in ten-thousandths, rounded as a DECIMAL(15,4) column stores it.
        const std::int64_t subTotal = (i.qtde * i.valUn + 500) / 1000;
        items_ << itemId_ << '\t' << movementId << '\t' << product << '\t' << decimal(i.qtde, 3)
               << '\t' << decimal(i.valUn, 4) << '\t' << decimal(i.valAcrecimo, 4) << '\t'
               << decimal(i.valDesconto, 4) << '\t' << decimal(subTotal, 4) << '\t' << i.cancelado
               << '\n';
    }

    // The load statements and the two reductions of the printer: the previous one closes COO
    // 1000, this one the coupons up to cooFinal. `totalizers` are (code, cents) of this one.
    void finish(std::int64_t cooFinal, std::int64_t grossCents,
                const std::vector<std::pair<std::string, std::int64_t>>& totalizers) {
        movements_.close();
        items_.close();
        std::ofstream sql(dir_ + "/load.sql");
        sql << "SET unique_checks = 0;\nSET foreign_key_checks = 0;\n"
            << "LOAD DATA LOCAL INFILE " << sqlText(dir_ + "/movimentacao.tsv")
            << " INTO TABLE movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, "
               "numNF);\n"
            << "LOAD DATA LOCAL INFILE " << sqlText(dir_ + "/itens.tsv")
            << " INTO TABLE itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
               "valDesconto, subTotal, cancelado);\n"
            << "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, "
               "gtInicial) VALUES (1, 1, "
            << sqlText(serial_) << ", " << sqlText(kPreviousDate) << ", 99, " << kFirstCoo - 1
            << ", 500000.00, 400000.00), (2, 1, " << sqlText(serial_) << ", " << sqlText(kDate)
            << ", 100, " << cooFinal + 1 << ", " << decimal(50000000 + grossCents, 2)
            << ", 500000.00);\n";
        for (const auto& [code, cents] : totalizers) {
            sql << "INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (2, "
                << sqlText(code) << ", " << decimal(cents, 2) << ");\n";
        }
        sql << "ANALYZE TABLE movimentacao, itens;\n";
        if (!sql)
            throw std::runtime_error("cannot write " + dir_ + "/load.sql");
    }

  private:
    std::string dir_;
    std::string serial_;
    std::ofstream movements_;
    std::ofstream items_;
    std::int64_t movementId_ = 0;
    std::int64_t itemId_ = 0;
};

// A price with two, three or four decimals, as a shop's catalogue and weighed goods give them.
std::int64_t price(std::mt19937_64& random) {
    const std::int64_t cents = 50 + static_cast<std::int64_t>(random() % 20000);
    switch (random() % 20) {
        case 0:
        case 1:
        case 2:
            return cents * 100 + static_cast<std::int64_t>(random() % 100);  // four decimals
        case 3:
        case 4:
        case 5:
        case 6:
            return cents * 100 + static_cast<std::int64_t>(random() % 10) * 10;  // three
        default:
            return cents * 100;
    }
}

std::int64_t quantity(std::mt19937_64& random) {
    const auto roll = random() % 20;
    if (roll < 14)
        return 1000;
    if (roll < 17)
        return (2 + static_cast<std::int64_t>(random() % 4)) * 1000;
    return 100 + static_cast<std::int64_t>(random() % 2900);  // weighed, three decimals
}

// The verification pass's data: several items per coupon, a few cancelled items and coupons,
// discounts and increases with two to four decimals, and movements of another printer and "M"
// movements in between that the item query must leave out.
void verifyData(std::int64_t n, const std::string& dir, const std::string& serial) {
    std::mt19937_64 random(20170113);
    Writer out(dir, serial);
    Totals totals;
    std::int64_t rows = 0;
    std::int64_t coupon = 0;
    while (rows < n) {
        if (random() % 50 == 0) {  // another printer's coupon, or a movement left out
            const bool other = random() % 2 == 0;
            const std::int64_t id = out.movement(other ? kOtherSerial : serial, other ? 'E' : 'M',
                                                 coupon + 1, kFirstCoo + coupon);
            for (int k = 0; k < 3; ++k) out.item(id, {1000, price(random), 0, 0, 'N'}, 7);
        }
        const char stMov = random() % 50 == 0 ? 'C' : 'E';  // a coupon cancelled as a whole
        const std::int64_t id = out.movement(serial, stMov, coupon + 1, kFirstCoo + coupon);
        ++coupon;
        const std::int64_t count = std::min<std::int64_t>(1 + random() % 7, n - rows);
        for (std::int64_t k = 0; k < count; ++k, ++rows) {
            Item item{quantity(random), price(random), 0, 0, random() % 33 == 0 ? 'S' : 'N'};
            const std::int64_t exact = item.qtde * item.valUn;  // 10^-7
            if (random() % 20 == 0)
                item.valAcrecimo = 100 + static_cast<std::int64_t>(random() % 5000) * 10;
            if (random() % 10 == 0) {
                // Up to a tenth of the item, with two to four decimals.
                item.valDesconto =
                    std::max<std::int64_t>(1, exact / 1000 / 10 * (random() % 100) / 100);
                if (random() % 2 == 0)
                    item.valDesconto -= item.valDesconto % 100;
                item.valDesconto = std::max<std::int64_t>(item.valDesconto, 100);
            }
            const std::int64_t gross = centsOf(exact + item.valAcrecimo * 1000);
            totals.gross += gross;
            if (stMov != 'E' || item.cancelado == 'S') {
                totals.cancelled += gross;
            } else {
                totals.discounts += centsOf(item.valDesconto * 1000);
                totals.increases += centsOf(item.valAcrecimo * 1000);
            }
            out.item(id, item, 1 + static_cast<std::int64_t>(random() % 5000));
        }
    }
    out.finish(kFirstCoo + coupon - 1, totals.gross,
               {{"Can-T", totals.cancelled}, {"DT", totals.discounts}, {"AT", totals.increases}});
    std::cout << kFirstCoo << ' ' << kFirstCoo + coupon - 1 << '\n';
}

// The correction walk's worst case: every item of an "E" movement, marked "N", quantity 1 and no
// discount, except the last, which alone has a discount and the largest quantity. The reduction's
// totals are set by the benchmark once it has verified the data, so that only the discounts differ.
void correctionData(std::int64_t n, const std::string& dir, const std::string& serial,
                    std::int64_t history) {
    std::mt19937_64 random(20170114);
    Writer out(dir, serial);
    // The day before, as a shop's table holds it: its coupons take COOs 1 to 999, ten items each.
    for (std::int64_t written = 0, coupon = 0; written < history; ++coupon) {
        const std::int64_t id = out.movement(serial, 'E', coupon + 1, 1 + coupon % (kFirstCoo - 2));
        for (int k = 0; k < 10 && written < history; ++k, ++written)
            out.item(id, {1000, 1000, 0, 0, 'N'}, 1);
    }
    std::int64_t rows = 0;
    std::int64_t coupon = 0;
    while (rows < n) {
        const std::int64_t id = out.movement(serial, 'E', coupon + 1, kFirstCoo + coupon);
        ++coupon;
        const std::int64_t count = std::min<std::int64_t>(1 + random() % 7, n - rows);
        for (std::int64_t k = 0; k < count; ++k, ++rows) {
            Item item{1000, (50 + static_cast<std::int64_t>(random() % 20000)) * 100, 0, 0, 'N'};
            if (rows == n - 1) {
                item.qtde = 9000;
                item.valDesconto = 5000;
            }
            out.item(id, item, 1 + static_cast<std::int64_t>(random() % 5000));
        }
    }
    out.finish(kFirstCoo + coupon - 1, 0, {{"DT", 0}});
    std::cout << kFirstCoo << ' ' << kFirstCoo + coupon - 1 << '\n';
}

// A chain's month. The movements come day by day, every printer's coupons of a day together,
// as the stores send them; each printer's COOs start at 1001 and its reduction of the previous
// day closes COO 1000. Prints the first and the last COO of the month.
void chainData(int printers, int days, const std::string& dir) {
    constexpr int kCouponsPerDay = 100;
    std::mt19937_64 random(20170101);
    Writer out(dir, "");
    std::ofstream reductions(dir + "/reducoes.tsv");
    std::ofstream totalizers(dir + "/totalizadores.tsv");
    auto serialOf = [](int p) {
        std::string digits = std::to_string(p + 1);
        return "CHAIN" + std::string(15 - digits.size(), '0') + digits;
    };
    std::int64_t idReducao = 0;
    auto reduction = [&](int p, int day, std::int64_t coo, const Totals& totals) {
        ++idReducao;
        char date[16];
        std::snprintf(date, sizeof date, day == 0 ? "2016-12-31" : "2017-01-%02d", day);
        const std::int64_t gtInicial = 100000000 + day * 10000000LL;
        reductions << idReducao << '\t' << p + 1 << '\t' << serialOf(p) << '\t' << date << '\t'
                   << 100 + day << '\t' << coo << '\t' << decimal(gtInicial + totals.gross, 2)
                   << '\t' << decimal(gtInicial, 2) << '\n';
        if (day == 0)
            return;
        totalizers << idReducao << "\tCan-T\t" << decimal(totals.cancelled, 2) << '\n'
                   << idReducao << "\tDT\t" << decimal(totals.discounts, 2) << '\n'
                   << idReducao << "\tAT\t" << decimal(totals.increases, 2) << '\n';
    };
    for (int p = 0; p < printers; ++p) reduction(p, 0, kFirstCoo - 1, {});
    for (int day = 1; day <= days; ++day) {
        for (int p = 0; p < printers; ++p) {
            Totals totals;
            const std::int64_t firstCoo = kFirstCoo + (day - 1) * (kCouponsPerDay + 1);
            for (int c = 0; c < kCouponsPerDay; ++c) {
                if (random() % 50 == 0)  // a movement the statements leave out
                    out.movement(serialOf(p), 'M', 0, firstCoo + c);
                const char stMov = random() % 50 == 0 ? 'C' : 'E';
                const std::int64_t id = out.movement(serialOf(p), stMov, c + 1, firstCoo + c);
                const int count = 1 + static_cast<int>(random() % 7);
                for (int k = 0; k < count; ++k) {
                    Item item{quantity(random), price(random), 0, 0,
                              random() % 33 == 0 ? 'S' : 'N'};
                    const std::int64_t exact = item.qtde * item.valUn;
                    if (random() % 20 == 0)
                        item.valAcrecimo = 100 + static_cast<std::int64_t>(random() % 5000) * 10;
                    if (random() % 10 == 0)
                        item.valDesconto = std::max<std::int64_t>(100, exact / 100000 * 100);
                    const std::int64_t gross = centsOf(exact + item.valAcrecimo * 1000);
                    totals.gross += gross;
                    if (stMov != 'E' || item.cancelado == 'S') {
                        totals.cancelled += gross;
                    } else {
                        totals.discounts += centsOf(item.valDesconto * 1000);
                        totals.increases += centsOf(item.valAcrecimo * 1000);
                    }
                    out.item(id, item, 1 + static_cast<std::int64_t>(random() % 5000));
                }
            }
            // The reduction takes the COO after the day's last coupon.
            reduction(p, day, firstCoo + kCouponsPerDay, totals);
        }
    }
    out.close();
    reductions.close();
    totalizers.close();
    std::ofstream sql(dir + "/load.sql");
    sql << "SET unique_checks = 0;\nSET foreign_key_checks = 0;\n";
    const std::pair<const char*, const char*> files[] = {
        {"movimentacao", "(idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF)"},
        {"itens",
         "(idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal, "
         "cancelado)"},
        {"reducoes", "(idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial)"},
        {"totalizadores", "(idReducao, codTotalizador, valor)"}};
    for (const auto& [table, columns] : files) {
        sql << "LOAD DATA LOCAL INFILE " << sqlText(dir + "/" + table + ".tsv") << " INTO TABLE "
            << table << " " << columns << ";\n";
    }
    // The indexes of a shop's database: a printer's reductions by day and by CRZ, a reduction's
    // totalizers, a printer's movements by COO, a movement's items.
    sql << "CREATE INDEX reducoes_ecf_dia ON reducoes (numFabricacao, dtMovimento);\n"
           "CREATE INDEX reducoes_ecf_crz ON reducoes (idEcf, CRZ);\n"
           "CREATE INDEX totalizadores_reducao ON totalizadores (idReducao);\n"
           "CREATE INDEX movimentacao_ecf_coo ON movimentacao (numFabricacao, numNF);\n"
           "CREATE INDEX itens_movimentacao ON itens (idMovimentacao);\n"
           "ANALYZE TABLE reducoes, totalizadores, movimentacao, itens;\n";
    if (!sql)
        throw std::runtime_error("cannot write " + dir + "/load.sql");
    std::cout << kFirstCoo << ' ' << kFirstCoo + days * (kCouponsPerDay + 1) - 1 << '\n';
}

// The item query with its three parameters written as literals, skipping quoted texts and
// comments as the parameter parser does.
std::string queryWithValues(const std::string& text, const std::string& serial,
                            const std::string& cooInicial, const std::string& cooFinal) {
    const conferez::db::ParsedStatement parsed = conferez::db::parseParameters(text);
    std::string sql;
    std::size_t next = 0;
    char quote = 0;
    for (char c : parsed.sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '?') {
            const std::string& name = parsed.parameters.at(next++);
            sql += name == "numFabricacao" ? sqlText(serial)
                   : name == "cooInicial"  ? std::to_string(std::stoll(cooInicial))
                                           : std::to_string(std::stoll(cooFinal));
            continue;
        }
        sql += c;
    }
    if (next != parsed.parameters.size())
        throw std::runtime_error("the query's parameters were not all given");
    return sql;
}

std::int64_t rowCount(const std::string& text) {
    const std::int64_t n = std::stoll(text);
    if (n < 1)
        throw std::runtime_error("the number of rows must be positive");
    return n;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 4 && args[0] == "item-query") {
            std::cout << queryWithValues(conferez::sql::itemQuery(), args[1], args[2], args[3])
                      << '\n';
            return 0;
        }
        if (args.size() == 4 && args[0] == "correction-query") {
            std::cout << queryWithValues(conferez::sql::correctionItemQuery(), args[1], args[2],
                                         args[3])
                      << '\n';
            return 0;
        }
        if (args.size() == 4 && args[0] == "verify") {
            verifyData(rowCount(args[1]), args[2], args[3]);
            return 0;
        }
        if ((args.size() == 4 || args.size() == 5) && args[0] == "correction") {
            correctionData(rowCount(args[1]), args[2], args[3],
                           args.size() == 5 ? rowCount(args[4]) : 0);
            return 0;
        }
        if (args.size() == 4 && args[0] == "chain") {
            chainData(static_cast<int>(rowCount(args[1])), static_cast<int>(rowCount(args[2])),
                      args[3]);
            return 0;
        }
        std::cerr << "usage: pass_bench_data verify|correction N DIR SERIAL [HISTORY]\n"
                     "       pass_bench_data chain PRINTERS DAYS DIR\n"
                     "       pass_bench_data item-query SERIAL COO_FROM COO_TO\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "pass_bench_data: " << e.what() << '\n';
        return 1;
    }
}
