// Every command and format on the demo, read back as their readers read them: each JSON document
// against the table of its keys, each CSV as a pt-BR spreadsheet reads it (its numbers numbers,
// equal to the JSON's), each workbook cell by cell (its type, value, format and colour).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "support/CommandOutput.h"

namespace conferez::testing {
namespace {

using Keys = std::vector<std::string>;

// --- the key table ------------------------------------------------------------------------------
// Every key path of each command's document on the demo ("a.b" a member of a member, "a[].b" a
// member of each element of an array), written with the shapes the commands share. A key added to
// a document is added here and to the table in docs/command-line.md.

Keys under(const std::string& prefix, const Keys& keys) {
    // The prefix itself comes first, so under("summary", {"days"}) gives "summary" and
    // "summary.days". With an array prefix such as "pairs[]" that first entry is no real key:
    // keySet drops it, and the array's own key "pairs" has to be added beside it.
    Keys out{prefix};
    for (const std::string& k : keys) out.push_back(prefix + "." + k);
    return out;
}

// The left side is taken by value, so the shared constants can be joined again and again without
// being changed.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The five totals, under the names of the reduction's columns.
const Keys kTotals{"vendaBruta", "cancelamentos", "descontos", "acrescimos", "VendaLiquida"};
// These lists are built at start-up in the order they are written: kVerification reads kPair,
// kJournalRow reads kWrittenRow and kDayAndMode reads kDay. A list moved above one it is built
// from would copy it before it has been filled.
const Keys kPair{"name", "ecf", "sales", "difference", "colour"};
// One verification: its pairs, messages, status, and the other IAT mode's pairs.
const Keys kVerification =
    Keys{"reductionFound", "reductionsOfDay", "messages", "status", "agreesInOtherModeOnly"} +
    under("pairs[]", kPair) + Keys{"pairs"} +
    under("otherMode", Keys{"iat", "status", "pairs"} + under("pairs[]", kPair));
// A row written, or to be written, in every command.
const Keys kWrittenRow{"idItem", "idMovimentacao", "column", "old", "new"};
// The same row as the journal keeps it.
const Keys kJournalRow =
    kWrittenRow + Keys{"write", "table", "key", "key[].column", "key[].kind", "key[].value"};
// The totals under both IAT modes.
Keys bothModes(const std::string& prefix) {
    // bothModes("totals") gives 13 paths: "totals", then for each mode the mode's own path and its
    // five totals, such as "totals.truncamento.descontos".
    return Keys{prefix} + under(prefix + ".arredondamento", kTotals) +
           under(prefix + ".truncamento", kTotals);
}
const Keys kHead{"command", "formatVersion"};
const Keys kDay{"serial", "date", "iat"};
// The same with why it is in that mode.
const Keys kDayAndMode = kDay + Keys{"iatSource"};

// "pairs[]" stands for no key of its own: the members of its elements follow it.
std::set<std::string> keySet(const Keys& keys) {
    // Being a set, it takes a path listed twice as one, and the order of the table doesn't matter
    // to the comparison with collectKeys.
    std::set<std::string> out;
    for (const std::string& k : keys) {
        if (!k.ends_with("[]"))
            out.insert(k);
    }
    return out;
}

// Gathers the paths in the notation of the table by walking the document. A key counts even when
// its value is null or an empty array, but an empty array shows none of its elements' keys, so the
// demo has to fill each array whose members the table lists.
void collectKeys(const Json& value, const std::string& path, std::set<std::string>& out) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            const std::string p = path.empty() ? key : path + "." + key;
            // The member's own path goes in before its children's, which is why the table names
            // both "verification" and "verification.status".
            out.insert(p);
            collectKeys(member, p, out);
        }
    } else if (value.is_array()) {
        // The elements share one path, so their keys are merged: a key found in a single element
        // is enough, and one absent from some elements goes unnoticed.
        for (const Json& element : value) collectKeys(element, path + "[]", out);
    }
}

// The values at a key path, in the document's order.
void valuesAt(const Json& value, const std::string& path, std::vector<Json>& out) {
    // An empty path means that all its steps have been taken, so the value reached is the one
    // wanted, null or not.
    if (path.empty()) {
        out.push_back(value);
        return;
    }
    // Takes one step and leaves the rest to the recursion: "verification.pairs[].ecf" splits into
    // "verification" and "pairs[].ecf", then into "pairs[]" and "ecf". Without a dot, find gives
    // npos and substr takes the whole path as the head.
    const std::size_t dot = path.find('.');
    std::string head = path.substr(0, dot);
    const std::string rest = dot == std::string::npos ? "" : path.substr(dot + 1);
    const bool each = head.ends_with("[]");
    if (each)
        head.resize(head.size() - 2);
    // A path that leads nowhere adds nothing and raises no error. The test still notices a
    // misspelt one, since it requires the values read from the CSV or the workbook not to be empty
    // and then compares them with this list.
    if (!value.is_object() || !value.contains(head))
        return;
    if (!each) {
        valuesAt(value[head], rest, out);
        return;
    }
    for (const Json& element : value[head]) valuesAt(element, rest, out);
}

// --- numbers as their readers read them --------------------------------------------------------

// A number written with a decimal comma or point, to compare: no trailing zeros, "0" for zero.
std::string canonical(std::string number, char point) {
    // Brings both notations to one form with a point: "10,00" becomes "10", "-0,50" becomes "-0.5"
    // and "007" becomes "7". The text is compared rather than a double, so no rounding can hide a
    // difference.
    std::replace(number.begin(), number.end(), point, '.');
    const bool negative = number.starts_with('-');
    std::string digits = number.substr(negative ? 1 : 0);
    // Trailing zeros may go only after a decimal point; without this condition "100" would shrink
    // to "1". When all the decimals were zeros, the point left at the end goes too.
    if (digits.find('.') != std::string::npos) {
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.ends_with('.'))
            digits.pop_back();
    }
    // Stops before the last digit: for "0" or "000" find_first_not_of gives npos, and the limit of
    // size() - 1 keeps one "0" where the text would otherwise be emptied.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // Removing the leading zeros turned "0.5" into ".5"; the zero before the point is put back.
    if (digits.starts_with('.'))
        digits.insert(0, "0");
    // A zero loses its sign, so "-0,00" and "0" compare equal.
    return (negative && digits != "0" ? "-" : "") + digits;
}

// What a pt-BR spreadsheet makes of a CSV field: a number when it is one in Brazilian notation
// (a dot between thousands, a decimal comma: "5.000" is five thousand), else a text.
std::optional<std::string> ptBrNumber(const std::string& field) {
    // The whole field must match. "1.234,50" and "1234,5" are numbers; "5.00" is none, because a
    // dot must be followed by three digits, and neither is "+5", since only a minus is accepted.
    static const std::regex number(R"(-?(\d{1,3}(\.\d{3})+|\d+)(,\d+)?)");
    if (!std::regex_match(field, number))
        return std::nullopt;
    std::string plain = field;
    // The thousands dots must go before canonical sees them, as it would take them for decimal
    // points: "5.000" would come out as "5" instead of "5000".
    plain.erase(std::remove(plain.begin(), plain.end(), '.'), plain.end());
    return canonical(plain, ',');
}

// The rows of a CSV, its quotes undone.
std::vector<std::vector<std::string>> csvRows(const std::string& text, char separator) {
    // Reads character by character in two states, inside and outside quotes. A field is stored
    // when its separator or newline is met, so the text is expected to end with a newline.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    // Skips a UTF-8 byte order mark of three bytes. Left in, it would become part of the first
    // heading, and a search for that column by name would fail.
    for (std::size_t k = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            // Inside quotes a doubled quote is one quote of the text, so "a""b" reads as a"b. This
            // must be tested before the closing quote, and the extra step passes over the second
            // of the two.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Within quotes a separator or a newline is part of the text and ends neither the
                // field nor the row.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            rows.back().push_back(std::move(field));
            // A string that was moved from holds an unspecified value; clearing it gives the next
            // field a known, empty start.
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // Each newline opens a new row, so the last one leaves an empty row behind, which is no row of
    // the CSV.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// The characters a text shows (UTF-8).
std::size_t displayWidthOf(const std::string& text) {
    // Counts the bytes that don't continue a character, those whose top two bits aren't 10:
    // "Diferença" has 10 bytes and counts 9, as the ç takes two. Plain size() would ask for
    // columns wider than the text needs.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// --- the cases ----------------------------------------------------------------------------------

// A CSV column whose numbers are the JSON's values at `paths` (on the rows whose `whereColumn`
// holds `whereValue`, when one is named).
struct CsvColumn {
    std::string column;
    std::string whereColumn, whereValue;
    // The values of the first path come first, then those of the second, and so on. The list must
    // follow the order of the CSV's rows, because the two sequences are compared position by
    // position.
    Keys paths;
};

// Amount, Whole, Date and Time also fix the cell's number format, while Number and Text check only
// the kind of cell.
enum class Type { Amount, Number, Whole, Date, Time, Text };

// A column of a workbook's sheet: the type of every cell under its heading and, when `paths` are
// given, their values, the JSON's; `coloured`: each a difference coloured as the window colours it.
struct SheetColumn {
    std::string sheet, heading;
    Type type;
    Keys paths;
    bool coloured = false;
};

// One command with all that is expected of it. The args carry no --format, since the test adds it
// for each run; they are run two or three times and the results compared, so the cases that
// correct or undo use --dry-run and leave the data as it was for the next run.
struct DemoCase {
    const char* name;
    Args setup;  // run first: a correction, for the journal and undo
    Args args;
    Keys keys;
    std::vector<CsvColumn> csv;
    std::vector<SheetColumn> sheets;  // none: the command writes no workbook
};

// GoogleTest finds this by its name and prints a case by it in messages; without it a failure
// would show the bytes of the struct.
void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << c.name;
}

// kDemoDay and kCorrect below are built from this at start-up and must stay after it. The day is
// given as dd/mm/yyyy, while the cases with a range give theirs as yyyy-mm-dd, so both ways of
// writing a date are run.
const std::string kSerial = "BE091210100011223344";
const Args kDemoDay{kSerial, "--date", "13/01/2017"};
const Args kCorrect = Args{"correct"} + kDemoDay;

// GoogleTest makes a new object for each case, so every case has a database of its own, and the
// correction that one case runs as its setup isn't seen by another.
class DemoOutputsTest : public CliTest, public ::testing::WithParamInterface<DemoCase> {
  protected:
    // The members are initialised before this body runs, so the database already exists when the
    // demo is loaded into it.
    DemoOutputsTest() { demo.runFile(CONFEREZ_DEMO_SQL); }

    // The setup and the command both go through here, which gives them the same database and
    // journal: that is how journal and undo find the correction just made. The password goes in
    // the environment and not among the arguments.
    CliResult demoCli(const Args& args) {
        return runCli(args + connection(demo.name()),
                      {{"CONFEREZ_PASSWORD", test::serverAddress().password},
                       {"CONFEREZ_JOURNAL", journalFile()},
                       {"CONFEREZ_SETTINGS_DIR", settingsDir.path()}});
    }

    test::TestDatabase demo{test::Schema::Standard};
    TempDir files;
};

// The JSON is read first and serves as the reference: once its keys are checked, the numbers of
// the CSV and of the workbook are compared with its values, and their exit statuses with its own.
TEST_P(DemoOutputsTest, ReadBackAsTheirReadersReadThem) {
    const DemoCase& c = GetParam();
    if (!c.setup.empty()) {
        // Without the correction there would be no run to list or undo, so the case stops here
        // rather than fail in every later check.
        ASSERT_EQ(demoCli(c.setup).status, 0);
    }

    // JSON: the keys of the table, no other, and the layout's version.
    const CliResult json = demoCli(c.args + Args{"--format", "json"});
    const Json document = Json::parse(json.out);
    std::set<std::string> keys;
    collectKeys(document, "", keys);
    // The sets must be equal, so a key missing from the document fails as much as one missing from
    // the table.
    EXPECT_EQ(keys, keySet(c.keys)) << json.out;
    EXPECT_EQ(document["formatVersion"], 1);
    const auto jsonNumbers = [&](const Keys& paths) {
        std::vector<std::string> out;
        for (const std::string& path : paths) {
            std::vector<Json> values;
            valuesAt(document, path, values);
            for (const Json& v : values) {
                // Nulls are left out because empty fields and cells are skipped on the other side.
                // A string may hold a decimal comma, which canonical turns into a point; a plain
                // JSON number already has a point and passes through unchanged.
                if (!v.is_null())
                    out.push_back(canonical(v.is_string() ? v.get<std::string>() : v.dump(), ','));
            }
        }
        return out;
    };

    // CSV as a pt-BR spreadsheet reads it.
    const CliResult csv = demoCli(c.args + Args{"--format", "csv"});
    // No fixed status is asked for, as it depends on what the command finds; it just must not
    // depend on the format.
    EXPECT_EQ(csv.status, json.status);
    const auto rows = csvRows(csv.out, ';');
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& heading = rows.front();
    const auto columnOf = [&](const std::string& name) {
        // When the name is missing this returns the number of headings, one past the last, which
        // the size checks below treat as a field the row doesn't have. EXPECT is used since ASSERT
        // can't be used in a function that returns a value.
        const auto at = std::find(heading.begin(), heading.end(), name);
        EXPECT_NE(at, heading.end()) << name << " is no column of\n" << csv.out;
        return static_cast<std::size_t>(at - heading.begin());
    };
    for (const CsvColumn& column : c.csv) {
        SCOPED_TRACE("CSV column " + column.column);
        const std::size_t at = columnOf(column.column);
        // The 0 is a mere filler when no condition is named; it is read only behind the same test
        // of whereColumn.
        const std::size_t where = column.whereColumn.empty() ? 0 : columnOf(column.whereColumn);
        std::vector<std::string> read;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // Rows of several kinds share the columns: with "kind" and "pair", a row of any other
            // kind is passed over. The length is tested before the field is read, as a row may be
            // shorter than the heading.
            if (!column.whereColumn.empty() &&
                (rows[r].size() <= where || rows[r][where] != column.whereValue))
                continue;
            // An empty field is the counterpart of a null in the JSON. Both sides must skip it, or
            // the values after it would no longer line up.
            if (rows[r].size() <= at || rows[r][at].empty())
                continue;
            const std::optional<std::string> number = ptBrNumber(rows[r][at]);
            EXPECT_TRUE(number) << "'" << rows[r][at] << "' reads as a text";
            // A field that is no number is kept as it stands, so the comparison below also shows
            // where in the sequence it occurred.
            read.push_back(number.value_or(rows[r][at]));
        }
        // Two empty lists would be equal, so a condition that matches no row has to be caught
        // here.
        EXPECT_FALSE(read.empty());
        EXPECT_EQ(read, jsonNumbers(column.paths));
    }
    for (const auto& row : rows) {
        for (const std::string& field : row) {
            // A spreadsheet may take a field that begins with one of these signs for a formula. A
            // negative number such as "-5,00" is allowed because it reads as a number; a text such
            // as "-abc" isn't. The heading row is checked as well.
            const bool formula =
                !field.empty() && std::string("=+-@").find(field[0]) != std::string::npos;
            EXPECT_FALSE(formula && !ptBrNumber(field)) << "a formula: " << field;
        }
    }

    if (c.sheets.empty())
        return;
    // The workbook, cell by cell.
    const std::string file = files.path() + "/saida.xlsx";
    const CliResult xlsx =
        demoCli(c.args + Args{"--format", "xlsx", "--output", programPath(file)});
    EXPECT_EQ(xlsx.status, json.status) << xlsx.err;
    // With --output the workbook goes to the file, and nothing may be printed beside it.
    EXPECT_EQ(xlsx.out, "");
    // A script reads the workbook back and prints it as JSON: for each sheet its name, freeze,
    // widths and rows, and for each cell its type "t", value "v", format "f" and colour "c". The
    // path stands between single quotes in the command, so it must contain none.
    const Json book =
        Json::parse(test::commandOutput("/usr/bin/python3 " CONFEREZ_READ_XLSX " '" + file + "'"));
    ASSERT_TRUE(book.is_array() && !book.empty()) << "no workbook at " << file;
    for (const Json& sheet : book) {
        SCOPED_TRACE("sheet " + sheet["name"].get<std::string>());
        // Panes frozen at A2 keep everything above that cell, which is row 1, on the screen.
        EXPECT_EQ(sheet["freeze"], "A2") << "the heading row stays in view";
        const Json& rowsOf = sheet["rows"];
        for (std::size_t col = 0; col < sheet["widths"].size(); ++col) {
            std::size_t widest = 0;
            for (const Json& row : rowsOf) {
                // Only texts are measured. The row's length is tested first because rows may have
                // fewer cells than the sheet has widths, and an empty cell is null and has no "t"
                // to read.
                if (col < row.size() && !row[col].is_null() && row[col]["t"] == "s") {
                    const std::string text = row[col]["v"];
                    widest = std::max(widest, displayWidthOf(text));
                }
            }
            // The demand stops at 80: a column whose longest text has 120 characters may be 80
            // wide, while one with 30 must be at least 30.
            EXPECT_GE(sheet["widths"][col].get<double>(), std::min<double>(widest, 80))
                << "column " << col + 1 << " is narrower than its text";
        }
    }
    for (const SheetColumn& column : c.sheets) {
        SCOPED_TRACE(column.sheet + ": " + column.heading);
        const auto sheet = std::find_if(book.begin(), book.end(),
                                        [&](const Json& s) { return s["name"] == column.sheet; });
        // The iterator is dereferenced just below, so a missing sheet must end the test here.
        ASSERT_NE(sheet, book.end());
        const Json& headings = (*sheet)["rows"][0];
        std::size_t at = 0;
        // A heading cell may be null, and the order of the tests keeps "v" from being read from
        // it. If nothing matches, the loop ends at the size, which the next assertion refuses.
        while (at < headings.size() &&
               (headings[at].is_null() || headings[at]["v"] != column.heading))
            ++at;
        ASSERT_LT(at, headings.size()) << headings;
        std::vector<std::string> values;
        for (std::size_t r = 1; r < (*sheet)["rows"].size(); ++r) {
            const Json& row = (*sheet)["rows"][r];
            // Empty cells are passed over, as empty CSV fields are, to stay in step with the
            // JSON's nulls.
            if (at >= row.size() || row[at].is_null())
                continue;
            const Json& cell = row[at];
            const std::string format = cell["f"];
            switch (column.type) {
                case Type::Amount:
                    EXPECT_EQ(cell["t"], "n") << cell;
                    // The first format shows two decimals, the second up to four: 1.5 shows as
                    // 1.50 in both, 1.2345 in full only in the second.
                    EXPECT_TRUE(format == "#,##0.00" || format == "#,##0.00##") << format;
                    break;
                case Type::Number:
                    EXPECT_EQ(cell["t"], "n") << cell;
                    break;
                case Type::Whole:
                    EXPECT_EQ(cell["t"], "n") << cell;
                    // This format has no thousands separator, so an identifier such as 12345 isn't
                    // shown grouped like an amount.
                    EXPECT_EQ(format, "0");
                    break;
                case Type::Date:
                    EXPECT_EQ(cell["t"], "d") << cell;
                    // A date and a time have the same cell type; only the format tells whether the
                    // hour is shown.
                    EXPECT_EQ(format, "dd/mm/yyyy");
                    break;
                case Type::Time:
                    EXPECT_EQ(cell["t"], "d") << cell;
                    EXPECT_EQ(format, "dd/mm/yyyy hh:mm:ss");
                    break;
                case Type::Text:
                    EXPECT_EQ(cell["t"], "s") << cell;
                    break;
            }
            const std::string value = cell["v"];
            // The workbook's numbers come with a point and the JSON's may have a comma; after
            // canonical, "12.50" and "12,5" are both "12.5".
            values.push_back(cell["t"] == "n" ? canonical(value, '.') : value);
            if (column.coloured) {
                // The sign is taken from the canonical form, so a difference of -0.00 counts as
                // zero. Zero must be green, a negative difference yellow and a positive one red,
                // each written as alpha, red, green and blue.
                const std::string sign = canonical(value, '.');
                const char* expected = sign == "0"             ? "FF008000"
                                       : sign.starts_with('-') ? "FFFFFF00"
                                                               : "FFFF0000";
                EXPECT_EQ(cell["c"], expected) << value;
            }
        }
        EXPECT_FALSE(values.empty());
        // A column without paths has had its types and formats checked above, but its values are
        // compared with nothing.
        if (!column.paths.empty()) {
            EXPECT_EQ(values, jsonNumbers(column.paths));
        }
    }
}

// Each case gives its name, setup, arguments, keys, CSV columns and sheet columns, in that order.
// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores. In Verify the pairs of the other mode are the rows of kind "pair-truncamento". A
// column with several paths, such as "count" in CorrectRangeDryRun, lists them in the order of its
// rows. The 1 given to undo is the number of the run that the setup has just recorded.
INSTANTIATE_TEST_SUITE_P(
    Demo, DemoOutputsTest,
    ::testing::Values(
        DemoCase{"Verify",
                 {},
                 Args{"verify"} + kDemoDay + Args{"--missing"},
                 kHead + kDayAndMode + Keys{"status"} + under("verification", kVerification),
                 {{"ecf", "kind", "pair", {"verification.pairs[].ecf"}},
                  {"sales", "kind", "pair", {"verification.pairs[].sales"}},
                  {"difference",
                   "kind",
                   "pair-truncamento",
                   {"verification.otherMode.pairs[].difference"}}},
                 {{"Totais", "Total", Type::Text, {}},
                  {"Totais", "ECF", Type::Amount, {"verification.pairs[].ecf"}},
                  {"Totais", "Diferença", Type::Amount, {"verification.pairs[].difference"}, true},
                  {"Totais",
                   "Diferença truncamento",
                   Type::Amount,
                   {"verification.otherMode.pairs[].difference"},
                   true}}},
        DemoCase{
            "Explain",
            {},
            Args{"explain"} + kDemoDay,
            kHead + kDayAndMode + Keys{"status"} + under("verification", kVerification) +
                Keys{"coupons"} +
                under("coupons[]", Keys{"ccf", "coo", "idMovimentacao", "stMov", "items"} +
                                       bothModes("totals")) +
                Keys{"items"} +
                under("items[]",
                      Keys{"ccf", "coo", "idItem", "idMovimentacao", "stMov", "cancelado", "qtde",
                           "valUn", "valAcrecimo", "valDesconto", "reasons"} +
                          bothModes("amounts")) +
                Keys{"leftOut"} +
                under("leftOut[]", Keys{"coo", "ccf", "idMovimentacao", "stMov", "tpNota"}),
            {{"qtde", "kind", "item", {"items[].qtde"}},
             {"valUn", "kind", "item", {"items[].valUn"}},
             {"valAcrecimo", "kind", "item", {"items[].valAcrecimo"}},
             {"valDesconto", "kind", "item", {"items[].valDesconto"}},
             {"vendaBruta_arredondamento",
              "kind",
              "coupon",
              {"coupons[].totals.arredondamento.vendaBruta"}},
             {"VendaLiquida_truncamento",
              "kind",
              "item",
              {"items[].amounts.truncamento.VendaLiquida"}}},
            {{"Itens", "qtde", Type::Number, {"items[].qtde"}},
             {"Itens", "valUn", Type::Amount, {"items[].valUn"}},
             {"Itens", "cancelado", Type::Text, {}},
             {"Cupons", "CCF", Type::Whole, {"coupons[].ccf"}},
             {"Cupons", "VB arr.", Type::Amount, {"coupons[].totals.arredondamento.vendaBruta"}},
             {"Fora dos totais", "COO", Type::Whole, {"leftOut[].coo"}}}},
        DemoCase{"Report",
                 {},
                 {"report", "--from", "2017-01-11", "--to", "2017-01-14"},
                 kHead +
                     Keys{"from", "to", "serial", "iat", "iatSource", "problemsOnly", "reductions",
                          "missingReductions", "stalePrinters", "noReductionInRange", "status"} +
                     under("reductions[]",
                           Keys{"serial", "date", "status", "iat", "iatSource", "reductionsOfDay"} +
                               under("differences", kTotals)) +
                     under("stalePrinters[]", Keys{"serial", "lastReduction", "status"}) +
                     under("summary", Keys{"days", "printers", "reductions", "differing",
                                           "missingReductions", "stalePrinters"}),
                 {{"vendaBruta_difference", "", "", {"reductions[].differences.vendaBruta"}},
                  {"cancelamentos_difference", "", "", {"reductions[].differences.cancelamentos"}}},
                 {{"Relatório", "Número de série", Type::Text, {}},
                  {"Relatório", "Data", Type::Date, {}},
                  {"Relatório", "VB", Type::Amount, {"reductions[].differences.vendaBruta"}, true},
                  {"Relatório",
                   "Cancelamentos",
                   Type::Amount,
                   {"reductions[].differences.cancelamentos"},
                   true}}},
        DemoCase{"CorrectDryRun",
                 {},
                 kCorrect + Args{"--dry-run"},
                 kHead + kDayAndMode +
                     Keys{"dryRun", "locking", "unwritten", "unresolved", "messages", "refused",
                          "status"} +
                     under("before", kVerification) + Keys{"writes"} +
                     under("writes[]", kWrittenRow) + under("after", kVerification),
                 {{"old", "kind", "would-change", {"writes[].old"}},
                  {"new", "kind", "would-change", {"writes[].new"}},
                  {"difference",
                   "stage",
                   "after",
                   {"after.pairs[].difference", "after.otherMode.pairs[].difference"}}},
                 {{"Linhas", "idItem", Type::Whole, {"writes[].idItem"}},
                  {"Linhas", "Anterior", Type::Amount, {"writes[].old"}},
                  {"Linhas", "Novo", Type::Amount, {"writes[].new"}},
                  {"Antes", "Diferença", Type::Amount, {"before.pairs[].difference"}, true}}},
        DemoCase{
            "CorrectRangeDryRun",
            {},
            {"correct", "--from", "2017-01-11", "--to", "2017-01-14", "--dry-run"},
            kHead +
                Keys{"from", "to", "serials", "dryRun", "batch", "days", "interrupted", "status"} +
                under("days[]",
                      kDayAndMode +
                          Keys{"outcome", "run", "locking", "unwritten", "unresolved", "message",
                               "after", "writes"} +
                          under("before", kVerification) + under("writes[]", kWrittenRow)) +
                under("summary", {"reductions", "agreeing", "would-correct", "unresolved",
                                  "unresolvedTotals"}),
            {{"old", "kind", "would-change", {"days[].writes[].old"}},
             {"count",
              "kind",
              "count",
              {"summary.reductions", "summary.agreeing", "summary.would-correct"}}},
            {{"Dias", "Data", Type::Date, {}},
             {"Linhas", "Anterior", Type::Amount, {"days[].writes[].old"}},
             {"Linhas", "Novo", Type::Amount, {"days[].writes[].new"}}}},
        DemoCase{
            "Journal",
            kCorrect,
            {"journal"},
            kHead + Keys{"journal", "runs"} +
                under("runs[]", Keys{"run", "kind", "undoes", "batch", "when", "osUser", "server",
                                     "database", "databaseUser", "writes"} +
                                    kDay + under("ecf", kTotals) + under("sales", kTotals) +
                                    under("writes[]", kJournalRow + Keys{"state", "error"})),
            {{"old", "", "", {"runs[].writes[].old"}}, {"new", "", "", {"runs[].writes[].new"}}},
            {{"Execuções", "Quando", Type::Time, {}},
             {"Execuções", "Data", Type::Date, {}},
             {"Execuções", "ECF VB", Type::Amount, {"runs[].ecf.vendaBruta"}},
             {"Gravações", "Anterior", Type::Amount, {"runs[].writes[].old"}},
             {"Gravações", "Novo", Type::Amount, {"runs[].writes[].new"}}}},
        DemoCase{
            "UndoDryRun",
            kCorrect,
            {"undo", "1", "--dry-run"},
            kHead + kDay +
                Keys{"run", "dryRun", "undoRun", "alreadyUndone", "messages", "status", "writes"} +
                under("writes[]", kJournalRow + Keys{"outcome"}) + under("after", kVerification),
            {{"old", "kind", "write", {"writes[].old"}},
             {"new", "kind", "write", {"writes[].new"}}},
            {}},
        DemoCase{"KeptModes", {}, {"iat"}, kHead + Keys{"printers"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
