/*
 * Gives gtest a PrintTo overload for several Qt value types, so that a failed assertion shows
 * their text instead of raw bytes.
 */
#pragma once
// Readable gtest output for Qt values. Force-included into every test translation unit.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>
#include <ostream>

// gtest finds PrintTo by argument-dependent lookup, so the overloads must sit in the namespace of
// the Qt types; the macro opens it when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << "QByteArray(\"" << value.toStdString() << "\")";
}
inline void PrintTo(const QStringList& value, std::ostream* os) {
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDateTime& value, std::ostream* os) {
    *os << value.toString(Qt::ISODateWithMs).toStdString();
}
inline void PrintTo(const QUuid& value, std::ostream* os) {
    *os << value.toString().toStdString();
}
inline void PrintTo(const QVariant& value, std::ostream* os) {
    *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ')';
}
QT_END_NAMESPACE
