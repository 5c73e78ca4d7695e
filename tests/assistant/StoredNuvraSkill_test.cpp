/*
 * Checks how a stored skill is read from JSON that is incomplete or wrong. Policies that are
 * absent or null get defaults, whereas a bad value or a missing text raises APIDecodingError.
 */
#include "api/APIDecodingError.h"
#include "assistant/StoredNuvraSkill.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// Text that is not valid JSON yields an empty object here, so a typo in a literal shows up as
// missing fields.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(StoredNuvraSkillTest, AbsentOrNullPoliciesTakeTheirDefaultsAndTheRecordRoundTrips) {
    // Colour and availability are null while the other policies are absent, so both ways of
    // leaving a value out are covered.
    const StoredNuvraSkill skill = StoredNuvraSkill::fromJson(parsed(
        R"({"id":"0D9E8F7A-6B5C-4D3E-A2F1-0E9D8C7B6A59","sourceTemplateID":null,"title":"Recap","shortTitle":"Recap",
            "subtitle":"s","systemImage":"text.bubble","prompt":"p","color":null,"availability":null,
            "createdAt":"2026-01-01T09:00:00Z","updatedAt":"2026-01-01T09:00:01Z","unknown":1})"));
    EXPECT_EQ(skill.color, AssistantSkillColor::Accent);
    EXPECT_EQ(skill.latencyPolicy, NuvraLatencyPolicy::Contextual);
    EXPECT_EQ(skill.availability, NuvraSkillAvailability::Both);
    EXPECT_EQ(skill.contextScope, NuvraContextScope::WholeMeeting);
    EXPECT_EQ(skill.evidencePolicy, NuvraEvidencePolicy::Plain);
    EXPECT_EQ(skill.sourceTemplateID, std::nullopt);
    EXPECT_EQ(skill.workspaceID(), QStringLiteral("0D9E8F7A-6B5C-4D3E-A2F1-0E9D8C7B6A59"));
    EXPECT_FALSE(skill.toJson().contains(QStringLiteral("sourceTemplateID")));
    // The round trip is exact because both times are whole seconds; fractions would be lost in
    // writing.
    EXPECT_EQ(StoredNuvraSkill::fromJson(skill.toJson()), skill);
}

TEST(StoredNuvraSkillTest, UnknownEnumerationValuesAndMissingTextsFail) {
    const char* base =
        R"({"id":"0D9E8F7A-6B5C-4D3E-A2F1-0E9D8C7B6A59","title":"t","shortTitle":"t","subtitle":"s",
        "systemImage":"i","prompt":"p","createdAt":"2026-01-01T09:00:00Z","updatedAt":"2026-01-01T09:00:00Z"})";
    // Each row spoils one field of a valid record. A null QJsonValue means that the key is
    // removed, as with "title".
    const std::pair<const char*, QJsonValue> broken[] = {
        {"color", QStringLiteral("magenta")},
        {"availability", QStringLiteral("Both")},
        {"title", QJsonValue()},
        {"prompt", 5},
        {"id", QStringLiteral("not-a-uuid")},
    };
    for (const auto& [key, value] : broken) {
        SCOPED_TRACE(key);
        // Parsed anew for each row, so an earlier broken field cannot cause the exception.
        QJsonObject json = parsed(base);
        if (value.isNull())
            json.remove(QString::fromLatin1(key));
        else
            json.insert(QString::fromLatin1(key), value);
        EXPECT_THROW(StoredNuvraSkill::fromJson(json), APIDecodingError);
    }
}

} // namespace
} // namespace corvel::test
