/*
 * Rewrites a statement with named parameters into one with "?" placeholders. parseParameters walks
 * the text once and asks the helpers where each quoted literal or comment ends; such a stretch is
 * copied whole, so a colon inside it is never taken for a parameter. The helpers return an index
 * one past the stretch, at most the length of the text.
 */
#include "database/SqlParameters.h"

namespace conferez::db {

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the quoted literal that starts at `start` (one past its closing quote, or the end
// of the text when it is not closed).
std::size_t skipQuoted(std::string_view sql, std::size_t start) {
    const char quote = sql[start];
    std::size_t i = start + 1;
    while (i < sql.size()) {
        const char c = sql[i];
        // A backslash takes the next character with it, so an escaped quote does not close the
        // literal. Between backquotes it is an ordinary character. At the end of the text the step
        // overshoots, which ends the loop.
        if (c == '\\' && quote != '`') {
            i += 2;
        } else if (c == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return sql.size();
}

std::size_t skipToLineEnd(std::string_view sql, std::size_t i) {
    const std::size_t end = sql.find('\n', i);
    return end == std::string_view::npos ? sql.size() : end + 1;
}

bool startsLineComment(std::string_view sql, std::size_t i) {
    if (sql[i] == '#')
        return true;
    if (sql[i] != '-' || i + 1 >= sql.size() || sql[i + 1] != '-')
        return false;
    // The server takes "--" as a comment only when a blank or a control character follows.
    return i + 2 >= sql.size() || static_cast<unsigned char>(sql[i + 2]) <= ' ';
}

}  // namespace

ParsedStatement parseParameters(std::string_view sql) {
    ParsedStatement out;
    out.sql.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = skipQuoted(sql, i);
        } else if (startsLineComment(sql, i)) {
            end = skipToLineEnd(sql, i);
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            end = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            end = i + 2;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            // The name runs to the first character isNameChar refuses: "a = :x1, b = ':y'" becomes
            // "a = ?, b = ':y'" with the single name "x1".
            end = i + 1;
            while (end < sql.size() && isNameChar(sql[end])) ++end;
            out.parameters.emplace_back(sql.substr(i + 1, end - i - 1));
            out.sql += '?';
            i = end;
            continue;
        }
        out.sql.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace conferez::db
