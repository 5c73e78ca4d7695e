/*
 * Helpers for table-driven decode tests: starting from one valid record, every case alters a
 * single member and states whether the result must still decode. expectDecodeTable() gets the
 * altered copy from applied() and hands it to T::fromJson, which must be static, take a
 * QJsonObject and report bad input as APIDecodingError.
 */
#pragma once

#include "api/APIDecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace corvel::test {

// One change to a valid record's JSON and whether the record must still decode.
struct DecodeCase {
    enum class Change { remove, null, set };
    const char* key; // a member of the top-level object, or "outer.inner" for one level down
    Change change;
    // Read for a set case alone; rows that remove a member or make it null can pass {}.
    QJsonValue value;
    bool decodes;
};

// Text that is not valid JSON, or not an object, gives an empty object and no error, so a typo in
// a literal shows up later as missing members.
inline QJsonObject parsedObject(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Takes the record by value, so the caller's valid record stays unchanged for the next case.
inline QJsonObject applied(QJsonObject json, const DecodeCase& testCase) {
    const QStringList path = QString::fromLatin1(testCase.key).split(QLatin1Char('.'));
    const auto change = [&testCase](QJsonObject& object, const QString& key) {
        switch (testCase.change) {
        case DecodeCase::Change::remove:
            object.remove(key);
            break;
        case DecodeCase::Change::null:
            object.insert(key, QJsonValue::Null);
            break;
        case DecodeCase::Change::set:
            object.insert(key, testCase.value);
            break;
        }
    };
    if (path.size() == 1) {
        change(json, path.at(0));
        return json;
    }
    // toObject() returns a copy, so the changed inner object has to be put back. If the outer
    // member is missing or no object, the copy starts empty and replaces it.
    QJsonObject inner = json.value(path.at(0)).toObject();
    change(inner, path.at(1));
    json.insert(path.at(0), inner);
    return json;
}

// Applies each case to `valid` and checks whether T still decodes.
template <class T>
void expectDecodeTable(const QJsonObject& valid, std::initializer_list<DecodeCase> cases) {
    // If the unchanged record failed too, rows that expect a failure would pass for the wrong
    // reason.
    EXPECT_NO_THROW(T::fromJson(valid)) << "the unchanged record must decode";
    for (const DecodeCase& testCase : cases) {
        const QJsonObject json = applied(valid, testCase);
        bool decoded = true;
        try {
            // APIDecodingError alone counts as a refusal; an exception of another type leaves this
            // function and fails the test.
            T::fromJson(json);
        } catch (const APIDecodingError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, testCase.decodes)
            << testCase.key << " change " << static_cast<int>(testCase.change) << " "
            << QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
    }
}

inline constexpr DecodeCase::Change kRemove = DecodeCase::Change::remove;
inline constexpr DecodeCase::Change kNull = DecodeCase::Change::null;
inline constexpr DecodeCase::Change kSet = DecodeCase::Change::set;

} // namespace corvel::test
