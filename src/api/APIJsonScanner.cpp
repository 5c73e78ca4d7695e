/*
 * Moves a cursor through JSON bytes and hands back slices of them, leaving the parsing of a value
 * until its content is asked for. A caller opens a container, then alternates nextMember() or
 * nextElement() with reading exactly one value until the step returns false, and finishes with
 * atEnd(). That false means either a closing bracket or a failure, so failed() or atEnd() must
 * tell them apart. Failure is sticky: once fail() has set the flag, opening, stepping and reading
 * all refuse. Slices and keys point into the scanned text, which must outlive them.
 */
#include "api/APIJsonScanner.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace corvel {

namespace {

bool isWhitespace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Content made only of these bytes reads the same as ASCII, Latin-1 and UTF-8, which text() relies
// on.
bool isPlainStringByte(char byte) {
    const auto code = static_cast<unsigned char>(byte);
    return code >= 0x20 && code < 0x7F && byte != '\\' && byte != '"';
}

// This is a set of bytes, not the grammar: "1-2" is taken as one run and refused later by
// isJsonNumber() or the parser.
bool isNumberByte(char byte) {
    return (byte >= '0' && byte <= '9') || byte == '-' || byte == '+' || byte == '.' || byte == 'e' ||
           byte == 'E';
}

// The index just past the closing quote of the string that opens at `start`, or -1 when the text
// ends first. A quote preceded by an odd run of backslashes is escaped.
qsizetype endOfString(QByteArrayView text, qsizetype start) {
    // The byte at `start` must be the opening quote; it also stops the backslash count below from
    // running back past the string.
    const char* const begin = text.data();
    qsizetype from = start + 1;
    while (from < text.size()) {
        const void* found = std::memchr(begin + from, '"', static_cast<size_t>(text.size() - from));
        if (found == nullptr) {
            return -1;
        }
        const qsizetype quote = static_cast<const char*>(found) - begin;
        qsizetype backslashes = 0;
        while (begin[quote - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return quote + 1;
        }
        from = quote + 1;
    }
    return -1;
}

// The value parsed as the only element of an array: the parser takes no bare scalar as a document.
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

// The index past the digits from `from` in `text`.
qsizetype skipDigits(QByteArrayView text, qsizetype from) {
    while (from < text.size() && isDigit(text[from])) {
        ++from;
    }
    return from;
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?. Sets `integral` when there is
// neither a fraction nor an exponent.
bool isJsonNumber(QByteArrayView text, bool& integral) {
    qsizetype at = 0;
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    if (at == text.size() || !isDigit(text[at])) {
        return false;
    }
    // A leading zero stands alone: in "012" the scan stops after the 0, and the end check at the
    // bottom refuses the rest.
    at = text[at] == '0' ? at + 1 : skipDigits(text, at);
    integral = true;
    if (at < text.size() && text[at] == '.') {
        const qsizetype digits = at + 1;
        at = skipDigits(text, digits);
        // The point needs at least one digit after it, so "1." is refused; the exponent below has
        // the same rule.
        if (at == digits) {
            return false;
        }
        integral = false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const qsizetype digits = at;
        at = skipDigits(text, digits);
        if (at == digits) {
            return false;
        }
        integral = false;
    }
    return at == text.size();
}

// The bytes must be a single token, since only the first element of the wrapping array is
// returned.
std::optional<QJsonValue> parsedAlone(QByteArrayView bytes) {
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document.array().at(0);
}

} // namespace

// Returns false so that a bool method can record the failure and return in one expression.
bool APIJsonScanner::fail() {
    failed_ = true;
    return false;
}

void APIJsonScanner::skipWhitespace() {
    while (position_ < text_.size() && isWhitespace(text_[position_])) {
        ++position_;
    }
}

// Moves past whitespace even when the answer is false, but leaves the byte itself for the caller
// to consume.
bool APIJsonScanner::peekIs(char byte) {
    skipWhitespace();
    return position_ < text_.size() && text_[position_] == byte;
}

bool APIJsonScanner::open(char bracket) {
    if (failed_ || !peekIs(bracket)) {
        return fail();
    }
    ++position_;
    // One flag is enough for nested containers: the first step inside the inner one clears it, so
    // once that is closed the outer one expects a comma or its own bracket.
    afterOpen_ = true;
    return true;
}

bool APIJsonScanner::nextItem(char closing) {
    if (failed_) {
        return false;
    }
    // In "[1, 2]" the first step wants no comma, the second consumes one, and the third consumes
    // the bracket and returns false. If the caller has not read the previous value, the comma is
    // not found and the scan fails.
    const bool first = std::exchange(afterOpen_, false);
    if (peekIs(closing)) {
        ++position_;
        return false;
    }
    if (!first) {
        if (!peekIs(',')) {
            return fail();
        }
        ++position_;
        if (peekIs(closing)) {
            return fail(); // a trailing comma
        }
    }
    skipWhitespace();
    return position_ < text_.size() || fail();
}

bool APIJsonScanner::nextMember(QByteArrayView& key) {
    if (!nextItem('}')) {
        return false;
    }
    if (!peekIs('"')) {
        return fail();
    }
    const std::optional<Value> name = string();
    // Keys are handed out as raw bytes for comparison, so an escaped spelling is refused: it could
    // name the same member as a plain key yet compare unequal.
    if (!name || !name->plain || !peekIs(':')) {
        return fail();
    }
    ++position_;
    key = name->plainContent();
    return true;
}

bool APIJsonScanner::nextElement() {
    return nextItem(']');
}

bool APIJsonScanner::atEnd() {
    skipWhitespace();
    return !failed_ && position_ == text_.size();
}

std::optional<APIJsonScanner::Value> APIJsonScanner::value() {
    if (failed_) {
        return std::nullopt;
    }
    skipWhitespace();
    if (position_ == text_.size()) {
        fail();
        return std::nullopt;
    }
    switch (text_[position_]) {
    case '"':
        return string();
    case '{':
        return container(Value::Kind::object);
    case '[':
        return container(Value::Kind::array);
    case 't':
        return literal("true", Value::Kind::boolean);
    case 'f':
        return literal("false", Value::Kind::boolean);
    case 'n':
        return literal("null", Value::Kind::null);
    default:
        // Any other first byte lands here, and number() fails when it finds no number byte at the
        // cursor.
        return number();
    }
}

std::optional<APIJsonScanner::Value> APIJsonScanner::string() {
    // The cursor must stand on the opening quote, which both callers have checked.
    const qsizetype end = endOfString(text_, position_);
    if (end < 0) {
        fail();
        return std::nullopt;
    }
    Value found{Value::Kind::string, text_.sliced(position_, end - position_), true};
    const QByteArrayView content = found.plainContent();
    // An empty string counts as plain, as all_of is true for an empty range.
    found.plain = std::all_of(content.begin(), content.end(), isPlainStringByte);
    position_ = end;
    return found;
}

std::optional<APIJsonScanner::Value> APIJsonScanner::literal(QByteArrayView word, Value::Kind kind) {
    // Only the prefix is compared, so "truex" yields true here; the stray x then fails the next
    // step or atEnd().
    if (!text_.sliced(position_).startsWith(word)) {
        fail();
        return std::nullopt;
    }
    const Value found{kind, text_.sliced(position_, word.size()), true};
    position_ += word.size();
    return found;
}

std::optional<APIJsonScanner::Value> APIJsonScanner::number() {
    const qsizetype start = position_;
    while (position_ < text_.size() && isNumberByte(text_[position_])) {
        ++position_;
    }
    if (position_ == start) {
        fail();
        return std::nullopt;
    }
    // Not marked plain, because the run of bytes has not been checked against the number grammar.
    return Value{Value::Kind::number, text_.sliced(start, position_ - start), false};
}

// Finds the end by brackets alone (strings skipped); whether they pair up is the parser's to say.
std::optional<APIJsonScanner::Value> APIJsonScanner::container(Value::Kind kind) {
    const qsizetype start = position_;
    int depth = 0;
    while (position_ < text_.size()) {
        const char byte = text_[position_];
        if (byte == '"') {
            const qsizetype end = endOfString(text_, position_);
            if (end < 0) {
                break;
            }
            position_ = end;
            continue;
        }
        ++position_;
        if (byte == '{' || byte == '[') {
            // Depth counts from this container, not from those around it: 256 nested levels pass
            // and the 257th opening bracket fails.
            if (++depth > kMaxDepth) {
                break;
            }
        } else if (byte == '}' || byte == ']') {
            // Both kinds of bracket share one count, so "[}" ends here as a complete slice and is
            // left for the parser to refuse.
            if (--depth == 0) {
                return Value{kind, text_.sliced(start, position_ - start), false};
            }
        }
    }
    // Reached when a string does not end, the nesting is too deep, or the text stops with brackets
    // still open.
    fail();
    return std::nullopt;
}

bool APIJsonScanner::isValid(const Value& value) {
    if (value.plain) {
        return true;
    }
    if (value.kind == Value::Kind::object || value.kind == Value::Kind::array) {
        QJsonParseError error;
        // An object or array is a document by itself and needs no wrapping. fromRawData() does not
        // copy, so the scanned text must stay alive during the parse.
        QJsonDocument::fromJson(QByteArray::fromRawData(value.bytes.data(), value.bytes.size()), &error);
        return error.error == QJsonParseError::NoError;
    }
    return parsedAlone(value.bytes).has_value();
}

std::optional<QString> APIJsonScanner::text(const Value& value) {
    if (value.kind != Value::Kind::string) {
        return std::nullopt;
    }
    if (value.plain) {
        return QString::fromLatin1(value.plainContent());
    }
    const std::optional<QJsonValue> parsed = parsedAlone(value.bytes);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->toString();
}

std::optional<double> APIJsonScanner::number(const Value& value) {
    bool integral = false;
    // The grammar is checked first because from_chars is more lenient: it would read "012" as 12.
    if (value.kind != Value::Kind::number || !isJsonNumber(value.bytes, integral)) {
        return std::nullopt;
    }
    const char* const begin = value.bytes.data();
    const char* const end = begin + value.bytes.size();
    // The parser keeps a whole number that fits as a 64-bit integer (so "-0" is plain zero) and
    // reads every other number as the nearest double.
    if (integral) {
        std::int64_t whole = 0;
        const auto [stop, error] = std::from_chars(begin, end, whole);
        // An integer outside 64 bits, such as 9223372036854775808, is reported as out of range and
        // gives no value.
        if (error != std::errc() || stop != end) {
            return std::nullopt;
        }
        return static_cast<double>(whole);
    }
    double number = 0;
    // from_chars ignores the locale, so the decimal separator is always a point; 1e400 is out of
    // range and gives no value.
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    // The document holds a whole double within 64 bits as an integer too, so a negative zero
    // written as "-0.0" comes back as plain zero.
    return number == 0 ? 0.0 : number;
}

} // namespace corvel
