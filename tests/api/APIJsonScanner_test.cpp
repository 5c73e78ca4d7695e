#include "api/APIJsonScanner.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

using Kind = APIJsonScanner::Value::Kind;

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::string:
        return QStringLiteral("string");
    case Kind::number:
        return QStringLiteral("number");
    case Kind::boolean:
        return QStringLiteral("boolean");
    case Kind::null:
        return QStringLiteral("null");
    case Kind::object:
        return QStringLiteral("object");
    case Kind::array:
        return QStringLiteral("array");
    }
    return {};
}

// The members of a one-level object as "key=kind:bytes" ("plain" marked with a "!"), or "failed"
// where the scanner stopped.
QStringList membersOf(const QByteArray& json) {
    APIJsonScanner scanner(json);
    QStringList seen;
    if (!scanner.beginObject()) {
        return {QStringLiteral("failed")};
    }
    QByteArrayView key;
    while (scanner.nextMember(key)) {
        const std::optional<APIJsonScanner::Value> value = scanner.value();
        if (!value) {
            break;
        }
        seen.append(QString::fromUtf8(key) + QLatin1Char('=') + kindName(value->kind) +
                    (value->plain ? QStringLiteral("!") : QString()) + QLatin1Char(':') +
                    QString::fromUtf8(value->bytes));
    }
    if (!scanner.atEnd()) {
        seen.append(QStringLiteral("failed"));
    }
    return seen;
}

} // namespace

TEST(APIJsonScannerTest, WalksMembersAndSkipsValuesWhole) {
    const struct {
        const char* json;
        QStringList members;
    } cases[] = {
        {"{}", {}},
        {" \t\r\n{ \n} \n", {}},
        {R"({"a":"x y","b":true,"c":false,"d":null})",
         {"a=string!:\"x y\"", "b=boolean!:true", "c=boolean!:false", "d=null!:null"}},
        {R"({"":"" , "n" : -1.5e+3 })", {"=string!:\"\"", "n=number:-1.5e+3"}},
        // Escapes and bytes outside printable ASCII leave a string to the parser.
        {R"({"a":"\"","b":"caf\u00e9","c":"é","d":"\\"})",
         {R"(a=string:"\"")", R"(b=string:"caf\u00e9")", "c=string:\"é\"", R"(d=string:"\\")"}},
        // Brackets and quotes inside strings do not count; the value ends with its own bracket.
        {R"({"o":{"k":"}]\"{","l":[1,{"m":[]}]},"z":1})",
         {R"(o=object:{"k":"}]\"{","l":[1,{"m":[]}]})", "z=number:1"}},
        {R"({"a":[]})", {"a=array:[]"}},
        // Structure the scanner refuses itself.
        {R"({"a":1,})", {"a=number:1", "failed"}},
        {R"({,"a":1})", {"failed"}},
        {R"({"a" 1})", {"failed"}},
        {R"({"a":1 "b":2})", {"a=number:1", "failed"}},
        {R"({"a\u0062":1})", {"failed"}},
        {R"({a:1})", {"failed"}},
        {R"({"a":tru})", {"failed"}},
        {R"({"a":"open})", {"failed"}},
        {R"({"a":"\"})", {"failed"}},
        {R"({"a":[1,2})", {"a=array:[1,2}", "failed"}}, // whether brackets pair up is the parser's to say
        {R"({"a":1}x)", {"a=number:1", "failed"}},
        {R"({"a":1)", {"a=number:1", "failed"}},
        {R"([1])", {"failed"}},
        {"", {"failed"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(membersOf(testCase.json), testCase.members) << testCase.json;
    }
}

TEST(APIJsonScannerTest, DeepValuesAreLeftToTheGeneralDecoder) {
    const auto nested = [](int depth) -> QByteArray {
        return "{\"a\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    };
    EXPECT_EQ(membersOf(nested(APIJsonScanner::kMaxDepth)).size(), 1);
    EXPECT_EQ(membersOf(nested(APIJsonScanner::kMaxDepth + 1)), QStringList{QStringLiteral("failed")});
}

// Whatever is not plain is judged by Qt's parser; plain values need no parse.
TEST(APIJsonScannerTest, ValuesAreJudgedAndDecodedByTheParser) {
    const struct {
        const char* member; // the value of "v"
        bool valid;
        std::optional<QString> text;
    } cases[] = {
        {R"("plain")", true, QStringLiteral("plain")},
        {R"("a\"b\\c\/d\n\u00e9")", true, QStringLiteral("a\"b\\c/d\n\u00e9")},
        {R"("\ud83d\ude00")", true, QStringLiteral("\U0001F600")},
        {"\"\xC3\xA9\"", true, QStringLiteral("\u00e9")},
        {"\"\xC3\x28\"", false, std::nullopt},  // a broken UTF-8 sequence
        {"\"\xC0\xAF\"", false, std::nullopt},  // an overlong one
        {R"("\x")", true, QStringLiteral("x")}, // the parser takes an unknown escape as the letter
        {R"("\u12")", false, std::nullopt},     // a short one
        {"12", true, std::nullopt},
        {"-0.5E-3", true, std::nullopt},
        {"01", false, std::nullopt},
        {"1.", true, std::nullopt}, // and a number that ends in its point
        {"+1", false, std::nullopt},
        {"-", false, std::nullopt},
        {"1e", false, std::nullopt},
        {"true", true, std::nullopt},
        {R"({"a":[1,"b",{}]})", true, std::nullopt},
        {R"({"a":1,})", false, std::nullopt},
        {R"({"a"])", false, std::nullopt},
        {R"([1 2])", false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const QByteArray json = QByteArray(R"({"v":)") + testCase.member + "}";
        APIJsonScanner scanner(json);
        QByteArrayView key;
        ASSERT_TRUE(scanner.beginObject() && scanner.nextMember(key)) << testCase.member;
        const std::optional<APIJsonScanner::Value> value = scanner.value();
        ASSERT_TRUE(value) << testCase.member;
        EXPECT_EQ(APIJsonScanner::isValid(*value), testCase.valid) << testCase.member;
        EXPECT_EQ(APIJsonScanner::text(*value), testCase.text) << testCase.member;
    }
}
