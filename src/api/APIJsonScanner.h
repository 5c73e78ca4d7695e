#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace corvel {

// Walks the bytes of one JSON text token by token without building anything, so a decoder can read
// a large answer's fixed outer shape straight from the body instead of from a parsed document.
//
// It never refuses anything itself. It recognises the structure it is walked through, plain strings
// and the three literals; every other value (numbers, strings with escapes or non-ASCII bytes,
// objects, arrays) comes back as its exact bytes, and only Qt's parser says whether those are valid
// (`isValid`, `text`, or the caller parsing them). On anything it does not expect it stops for good
// (`failed`): its caller then decodes the whole body the general way, which accepts or refuses it in
// the parser's own words. So whatever this class lets through, `QJsonDocument` accepts too.
class APIJsonScanner {
public:
    struct Value {
        enum class Kind { string, number, boolean, null, object, array };
        Kind kind = Kind::null;
        // The value as written: a string with its quotes, an object with its braces.
        QByteArrayView bytes;
        // Printable ASCII without escapes between the quotes, or a literal: valid as it stands.
        bool plain = false;

        // A string's content when it is plain.
        QByteArrayView plainContent() const { return bytes.sliced(1, bytes.size() - 2); }
    };

    // Deeper values are left to the general decoder, so a value valid on its own is valid in place
    // too (the parser limits nesting over the whole text).
    static constexpr int kMaxDepth = 256;

    explicit APIJsonScanner(QByteArrayView text)
        : text_(text) {}

    bool failed() const { return failed_; }

    // The opening bracket of an object or array where a value is expected.
    bool beginObject() { return open('{'); }
    bool beginArray() { return open('['); }
    // Steps to the next member of the object just begun and reads its key, which must be plain, and
    // the colon; false once the closing brace is passed (or on failure).
    bool nextMember(QByteArrayView& key);
    // Steps to the next element of the array just begun; false once the closing bracket is passed.
    bool nextElement();
    // The next value, skipped whole.
    std::optional<Value> value();
    // True when only whitespace is left.
    bool atEnd();

    // Whether the parser takes the value (plain ones need no parse).
    static bool isValid(const Value& value);
    // A string value's content as the parser decodes it; none for anything else or an invalid string.
    static std::optional<QString> text(const Value& value);
    // A number value as the parser's document gives it as a double; none for anything else, and
    // for numbers whose reading could differ from the parser's (leading zeros, integers beyond 64
    // bits, values beyond a double's range): the general decoder reads those.
    static std::optional<double> number(const Value& value);

private:
    bool fail();
    void skipWhitespace();
    bool peekIs(char byte);
    bool open(char bracket);
    // Steps past a "," or the closing bracket of the container being walked.
    bool nextItem(char closing);
    std::optional<Value> string();
    std::optional<Value> literal(QByteArrayView word, Value::Kind kind);
    std::optional<Value> number();
    std::optional<Value> container(Value::Kind kind);

    QByteArrayView text_;
    qsizetype position_ = 0;
    // Right after an opening bracket, where the first item or the closing bracket follows.
    bool afterOpen_ = false;
    bool failed_ = false;
};

} // namespace corvel
