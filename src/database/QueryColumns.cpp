// The query object's columns: what the server says of each, the buffers a row is read into, and
// the five reads of a value.

#include <mysql.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "database/Query.h"
#include "database/QueryImpl.h"

namespace conferez::db {

namespace detail {

namespace {

// Sorts a result's columns into four kinds, gives each column a buffer the client writes rows
// into, and converts what lies there to the type a caller asks for. describeColumns sets up the
// buffers before the first fetch; the reads then work on the current row without going to the
// server. Each read by index checks the index, prefers an amount being edited or already stored
// over the fetched value, then deals with NULL or no current row, and only then looks at the
// buffer its kind uses. The reads by name find the index and pass it on.
ColumnKind kindOf(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return ColumnKind::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return ColumnKind::Float;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return ColumnKind::Decimal;
        default:
            return ColumnKind::Text;
    }
}

bool isBlobType(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_GEOMETRY:
        case MYSQL_TYPE_JSON:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The binds hold addresses inside the elements of `columns`, so both vectors get their final size
// first, and neither the elements nor their text buffers may move while the binds are in use.
// Building the binds by count also zeroes them, so members not set below start as zero.
void describeColumns(const MYSQL_FIELD* fields, unsigned count, bool streaming,
                     std::vector<Column>& columns, std::vector<MYSQL_BIND>& binds) {
    columns = std::vector<Column>(count);
    binds = std::vector<MYSQL_BIND>(count);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        Column& c = columns[i];
        c.name.assign(f.name, f.name_length);
        c.orgName.assign(f.org_name, f.org_name_length);
        c.orgTable.assign(f.org_table, f.org_table_length);
        c.table.assign(f.table, f.table_length);
        c.db.assign(f.db, f.db_length);
        c.type = f.type;
        c.kind = kindOf(f.type);
        c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
        c.isBlob = isBlobType(f.type);
        c.decimals = static_cast<int>(f.decimals);
        MYSQL_BIND& b = binds[i];
        b.is_null = &c.isNull;
        b.error = &c.error;
        b.length = &c.length;
        // Numbers are widened to one buffer type per kind, so the reads need no case per server
        // type. A DECIMAL is taken as text, which keeps its digits exact until a read converts
        // them.
        switch (c.kind) {
            case ColumnKind::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &c.integer;
                // An unsigned BIGINT above 2^63 - 1 lands in the signed field with its bits
                // unchanged and looks negative there, so reads must cast it back when isUnsigned
                // is set.
                b.is_unsigned = c.isUnsigned;
                break;
            case ColumnKind::Float:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &c.number;
                break;
            case ColumnKind::Decimal:
            case ColumnKind::Text: {
                // A stored result knows its longest value; a streaming one grows on demand.
                std::size_t size = streaming ? std::min<std::size_t>(f.length, 1024)
                                             : static_cast<std::size_t>(f.max_length);
                if (c.kind == ColumnKind::Decimal)
                    size = std::max<std::size_t>(size, 96);
                // A streaming text declared 4000 bytes long starts with 1025 bytes, a stored one
                // whose longest value is 5 bytes gets 17, and a decimal gets at least 97. The
                // minimum also gives a column with only empty values a real buffer.
                c.text.resize(std::max<std::size_t>(size, 16) + 1);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = c.text.data();
                b.buffer_length = c.text.size();
                break;
            }
        }
    }
}

namespace {

// Whole powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// One comparison is enough because characters below '0' wrap round: '.' minus '0' is -2, which
// becomes 254.
bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// A server's decimal text ("-12.3400") of at most 15 digits: read as one whole number they stay
// below 10^15 < 2^53, so that number and the power of ten of its decimals are exact doubles and
// their quotient, correctly rounded by the division, is the nearest double to the text, as
// from_chars gives it. False for any other text, left to from_chars.
bool parseShortDecimal(const char* text, const char* end, double& out) {
    const char* p = text;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    if (end - p > 16)  // more than 15 digits and a point
        return false;
    std::uint64_t digits = 0;
    const char* whole = p;
    for (; p != end && isDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p == whole)
        return false;
    std::ptrdiff_t decimals = 0;
    if (p == end) {
        // Without a point all 16 characters let through above can be digits, so the limit of 15
        // needs its own check here.
        if (p - whole > 15)
            return false;
    } else {
        if (*p != '.')
            return false;
        const char* fraction = ++p;
        for (; p != end && isDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
        decimals = p - fraction;
        if (p != end || decimals == 0)
            return false;
    }
    // "-12.3400" arrives as digits 123400 with 4 decimals, so 123400 / 10^4 gives 12.34 and the
    // sign is put back after. A whole digit and the point take two of the 16 characters, so
    // decimals is at most 14 and stays inside the table.
    const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[decimals];
    out = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

// The whole text has to be a number: "12abc" returns false although `out` then holds 12, so `out`
// counts only when the result is true.
bool parseDouble(const char* text, std::size_t length, double& out) {
    const char* end = text + length;
    if (parseShortDecimal(text, end, out))
        return true;
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
}

// Division truncates toward zero and the remainder takes the sign of the amount, so each sign
// needs its own test. If the scale is 10000, a count of 25000 gives q 2 and r 5000 and becomes 3,
// while -25000 becomes -3.
std::int64_t amountToWhole(Currency amount) {
    const std::int64_t q = amount.count() / Currency::kScale;
    const std::int64_t r = amount.count() % Currency::kScale;
    if (r * 2 >= Currency::kScale)
        return q + 1;
    if (r * 2 <= -Currency::kScale)
        return q - 1;
    return q;
}

// Narrowing to float and widening again leaves the single-precision error visible: an amount of
// 0.1 reads as 0.10000000149011612 for a FLOAT and as 0.1 for a DOUBLE.
double heldDouble(const Column& column, Currency amount) {
    const std::string text = amountText(amount, -1);
    double value = 0;
    parseDouble(text.data(), text.size(), value);
    return column.type == MYSQL_TYPE_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
}

// A closed query gives the same error as an index out of range. The reference points into
// `columns` and is valid only until the result is dropped.
const Column& columnAt(const std::string& name, const std::vector<Column>& columns, bool open,
                       int index) {
    if (!open || index < 0 || index >= static_cast<int>(columns.size())) {
        throw DatabaseError(name + ": Field '" + std::to_string(index) + "' not found");
    }
    return columns[index];
}

}  // namespace detail

using namespace detail;

namespace {

[[noreturn]] void notAnInteger(std::string_view text) {
    throw DatabaseError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t toInt32(std::int64_t v) {
    // The range is checked before the cast, which would otherwise keep just the low 32 bits and
    // turn 4294967297 into 1.
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        notAnInteger(std::to_string(v));
    }
    return static_cast<std::int32_t>(v);
}

std::int32_t doubleToInt32(double d) {
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4, unlike amountToWhole, which rounds halves away from zero.
    const double r = std::nearbyint(d);
    // The test is written as a negated "in range" because comparisons with NaN are false, so NaN
    // ends up in the error too. It looks at the rounded number: 2147483647.4 passes, 2147483647.5
    // does not.
    if (!(r >= std::numeric_limits<std::int32_t>::min() &&
          r <= std::numeric_limits<std::int32_t>::max())) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, d);
        notAnInteger(std::string_view(buf, res.ptr - buf));
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace

// The first match wins when a statement returns the same name twice, so a later duplicate can be
// read only by its index. A closed query skips the search and raises the "not found" error.
int Query::fieldIndex(std::string_view column) const {
    const Impl& d = *impl_;
    if (d.open) {
        for (std::size_t i = 0; i < d.columns.size(); ++i) {
            if (equalsIgnoreCase(d.columns[i].name, column))
                return static_cast<int>(i);
        }
    }
    throw DatabaseError(name_ + ": Field '" + std::string(column) + "' not found");
}

Query::NumberKind Query::numberKind(int index) const {
    const Impl& d = *impl_;
    switch (columnAt(name_, d.columns, d.open, index).kind) {
        case ColumnKind::Integer:
            return NumberKind::Whole;
        case ColumnKind::Decimal:
            return NumberKind::Exact;
        case ColumnKind::Float:
            return NumberKind::Approximate;
        case ColumnKind::Text:
            break;
    }
    return NumberKind::Text;
}

// -1 means no fixed number of decimals, the same convention amountText uses for its shortest text.
int Query::decimals(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    switch (c.kind) {
        case ColumnKind::Integer:
            return 0;
        case ColumnKind::Decimal:
            return static_cast<int>(c.decimals);
        case ColumnKind::Float:
        case ColumnKind::Text:
            break;
    }
    return -1;
}

std::string Query::heldText(int index, Currency amount) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    switch (c.kind) {
        case ColumnKind::Integer:
            return std::to_string(amountToWhole(amount));
        case ColumnKind::Decimal:
            return amountText(amount, c.decimals);
        case ColumnKind::Float:
            if (c.type == MYSQL_TYPE_FLOAT) {
                // The server keeps the single-precision number nearest the double of the text.
                char buf[64];
                const auto res = std::to_chars(buf, buf + sizeof buf, heldDouble(c, amount));
                return std::string(buf, res.ptr);
            }
            break;
        case ColumnKind::Text:
            break;
    }
    return amountText(amount, -1);
}

// The override is looked up before the NULL test, so an amount set on a column that was fetched as
// NULL is what the caller gets. NULL and no current row both read as 0.
std::int32_t Query::asInteger(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index))
        return toInt32(amountToWhole(**o));
    if (d.row < 0 || c.isNull)
        return 0;
    switch (c.kind) {
        case ColumnKind::Integer:
            // Needed before toInt32: the unsigned value 18446744073709551615 is -1 in the signed
            // field and would pass the range check as -1.
            if (c.isUnsigned &&
                static_cast<unsigned long long>(c.integer) >
                    static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
                notAnInteger(std::to_string(static_cast<unsigned long long>(c.integer)));
            }
            return toInt32(c.integer);
        case ColumnKind::Float:
            return doubleToInt32(c.number);
        case ColumnKind::Decimal:
        case ColumnKind::Text: {
            const std::string_view text = c.textView();
            std::int64_t v = 0;
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && ptr == text.data() + text.size())
                return toInt32(v);
            double number = 0;
            // "12.50" stops the integer parse at the point. A decimal column then goes through
            // double and gives 12, while the same characters in a text column raise the error, as
            // does an empty text.
            if (c.kind == ColumnKind::Decimal && parseDouble(text.data(), text.size(), number)) {
                return doubleToInt32(number);
            }
            notAnInteger(text);
        }
    }
    return 0;
}

Currency Query::asCurrency(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index))
        return **o;
    if (d.row < 0 || c.isNull)
        return Currency();
    switch (c.kind) {
        case ColumnKind::Integer:
            // The cast to unsigned comes first, so that a value with the top bit set does not turn
            // into a negative amount.
            return Currency::fromDouble(
                c.isUnsigned ? static_cast<double>(static_cast<unsigned long long>(c.integer))
                             : static_cast<double>(c.integer));
        case ColumnKind::Float:
            return Currency::fromDouble(c.number);
        case ColumnKind::Decimal: {
            double number = 0;
            const std::string_view text = c.textView();
            if (parseDouble(text.data(), text.size(), number))
                return Currency::fromDouble(number);
            return toCurrency(Variant(std::string(text)));
        }
        case ColumnKind::Text:
            return toCurrency(Variant(std::string(c.textView())));
    }
    return Currency();
}

double Query::asFloat(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    // A Float column returns the number as the column would hold it, including the
    // single-precision rounding of a FLOAT; other kinds return the amount itself.
    if (const auto* o = d.overrideOf(index))
        return c.kind == ColumnKind::Float ? heldDouble(c, **o) : (*o)->toDouble();
    if (d.row < 0 || c.isNull)
        return toDouble(Variant());
    switch (c.kind) {
        case ColumnKind::Integer:
            return c.isUnsigned ? static_cast<double>(static_cast<unsigned long long>(c.integer))
                                : static_cast<double>(c.integer);
        case ColumnKind::Float:
            return c.number;
        case ColumnKind::Decimal: {
            double number = 0;
            const std::string_view text = c.textView();
            if (parseDouble(text.data(), text.size(), number))
                return number;
            return toDouble(Variant(std::string(text)));
        }
        case ColumnKind::Text:
            return toDouble(Variant(std::string(c.textView())));
    }
    return 0;
}

// NULL and no current row give an empty string, which a caller cannot tell from an empty text;
// value() returns an empty Variant for those cases instead.
std::string Query::asString(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index)) {
        switch (c.kind) {
            case ColumnKind::Integer:
                return std::to_string(amountToWhole(**o));
            case ColumnKind::Decimal:
            case ColumnKind::Float:
                return heldText(index, **o);
            default:
                return amountText(**o, -1);
        }
    }
    if (d.row < 0 || c.isNull)
        return std::string();
    char buf[64];
    switch (c.kind) {
        case ColumnKind::Integer:
            return c.isUnsigned ? std::to_string(static_cast<unsigned long long>(c.integer))
                                : std::to_string(c.integer);
        case ColumnKind::Float: {
            const auto res = std::to_chars(buf, buf + sizeof buf, c.number);
            return std::string(buf, res.ptr);
        }
        // The server's own text is returned, so a decimal keeps its trailing zeros, as in
        // "12.3400".
        case ColumnKind::Decimal:
        case ColumnKind::Text:
            return std::string(c.textView());
    }
    return std::string();
}

// The column's kind picks the type inside the Variant: a 64-bit integer, a double for Float and
// Decimal, or a string. Query::refresh compares rows through these values.
Variant Query::value(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index)) {
        switch (c.kind) {
            case ColumnKind::Integer:
                return Variant(amountToWhole(**o));
            case ColumnKind::Text:
                return Variant(asString(index));
            case ColumnKind::Float:
                return Variant(heldDouble(c, **o));
            default:
                return Variant((*o)->toDouble());
        }
    }
    if (d.row < 0 || c.isNull)
        return Variant();
    switch (c.kind) {
        case ColumnKind::Integer:
            // A negative signed field here means a value above 2^63 - 1, which a 64-bit signed
            // integer cannot carry. It is returned as a double, so 18446744073709551615 becomes
            // about 1.8446744073709552e19.
            if (c.isUnsigned && c.integer < 0) {
                return Variant(static_cast<double>(static_cast<unsigned long long>(c.integer)));
            }
            return Variant(static_cast<std::int64_t>(c.integer));
        case ColumnKind::Float:
            return Variant(c.number);
        case ColumnKind::Decimal:
            return Variant(asFloat(index));
        case ColumnKind::Text:
            return Variant(std::string(c.textView()));
    }
    return Variant();
}

// The overloads by name search the columns again at each call; a loop over many rows can call
// fieldIndex once and read by index.
std::int32_t Query::asInteger(std::string_view column) const {
    return asInteger(fieldIndex(column));
}
Currency Query::asCurrency(std::string_view column) const {
    return asCurrency(fieldIndex(column));
}
double Query::asFloat(std::string_view column) const {
    return asFloat(fieldIndex(column));
}
std::string Query::asString(std::string_view column) const {
    return asString(fieldIndex(column));
}
Variant Query::value(std::string_view column) const {
    return value(fieldIndex(column));
}

}  // namespace conferez::db
