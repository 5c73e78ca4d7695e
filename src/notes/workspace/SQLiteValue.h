#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// One value bound to one statement parameter. Texts bind as UTF-8 with their byte length (so a NUL
// inside a text is kept), byte values as BLOBs (an empty one is a zero-length BLOB, never NULL);
// SQLite copies both at bind time.
class SQLiteValue {
public:
    enum class Kind { text, real, int64, data, null };

    static SQLiteValue text(const QString& value) {
        SQLiteValue bound(Kind::text);
        bound.text_ = value;
        return bound;
    }
    static SQLiteValue real(double value) {
        SQLiteValue bound(Kind::real);
        bound.real_ = value;
        return bound;
    }
    static SQLiteValue int64(qint64 value) {
        SQLiteValue bound(Kind::int64);
        bound.int64_ = value;
        return bound;
    }
    static SQLiteValue flag(bool value) { return int64(value ? 1 : 0); }
    static SQLiteValue data(const QByteArray& value) {
        SQLiteValue bound(Kind::data);
        bound.data_ = value;
        return bound;
    }
    static SQLiteValue null() { return SQLiteValue(Kind::null); }
    // A text when present, NULL when absent.
    template <typename Optional>
    static SQLiteValue optionalText(const Optional& value) {
        return value ? text(*value) : null();
    }

    Kind kind() const { return kind_; }
    const QString& textValue() const { return text_; }
    double realValue() const { return real_; }
    qint64 int64Value() const { return int64_; }
    const QByteArray& dataValue() const { return data_; }

    friend bool operator==(const SQLiteValue&, const SQLiteValue&) = default;

private:
    explicit SQLiteValue(Kind kind)
        : kind_(kind) {}

    Kind kind_;
    QString text_;
    double real_ = 0;
    qint64 int64_ = 0;
    QByteArray data_;
};

} // namespace corvel
