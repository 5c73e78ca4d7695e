/*
 * Follows a skill from the user's draft to the stored record and its JSON form. normalized() trims
 * the texts and fills blanks in the language set in the UserDefaults, made() adds an ID and times,
 * and toJson() and fromJson() convert both types. The enumerations are tested alongside because
 * their raw texts are what the JSON contains. Reading is lenient about absent policies and unknown
 * keys but throws APIDecodingError on wrong types, unknown values and missing required fields.
 */
#include "api/APIDecodingError.h"
#include "assistant/NuvraMeetingPhase.h"
#include "assistant/NuvraSkillDraft.h"
#include "assistant/StoredNuvraSkill.h"
#include "foundation/UserDefaults.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Changes the object it is given and returns that same object, so it can stand inside an argument
// list. The language stays set for the lines that follow.
UserDefaults& inLanguage(UserDefaults& defaults, const char* language) {
    defaults.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
    return defaults;
}

// Sets just the five texts; source template, colour and policies keep the defaults of the type.
NuvraSkillDraft draft(const char* title, const char* shortTitle, const char* subtitle, const char* image,
                      const char* prompt) {
    NuvraSkillDraft d;
    d.title = QString::fromUtf8(title);
    d.shortTitle = QString::fromUtf8(shortTitle);
    d.subtitle = QString::fromUtf8(subtitle);
    d.systemImage = QString::fromUtf8(image);
    d.prompt = QString::fromUtf8(prompt);
    return d;
}

TEST(NuvraSkillDraft, NormalisationTrimsAndFallsBackFieldByField) {
    UserDefaults defaults;
    inLanguage(defaults, "en");
    const QString defaultTitle = QStringLiteral("Custom Skill");

    const NuvraSkillDraft blank = draft(" \n\t", "Chip", "  ", "", "\n").normalized(defaults);
    // A title of nothing but white space counts as blank. Short title and prompt then build on the
    // replaced title, so the order matters: title first.
    EXPECT_EQ(blank.title, defaultTitle);
    EXPECT_EQ(blank.shortTitle, defaultTitle);
    EXPECT_EQ(blank.subtitle, QStringLiteral("A saved prompt for Nuvra"));
    EXPECT_EQ(blank.systemImage, QStringLiteral("text.bubble"));
    EXPECT_EQ(blank.prompt, defaultTitle);

    const NuvraSkillDraft word =
        draft("  Recap \n", "Other", " sub ", " star.fill ", "").normalized(defaults);
    EXPECT_EQ(word.title, QStringLiteral("Recap"));
    // The short title is taken from the title even though the draft brought its own, "Other".
    EXPECT_EQ(word.shortTitle, QStringLiteral("Recap"));
    EXPECT_EQ(word.subtitle, QStringLiteral("sub"));
    EXPECT_EQ(word.systemImage, QStringLiteral("star.fill"));
    EXPECT_EQ(word.prompt, QStringLiteral("Recap"));

    // Only the prompt is expected to change. The template ID keeps its surrounding spaces, since
    // it is an identifier and not a text to tidy up.
    NuvraSkillDraft policies = draft("t", "t", "s", "i", " keep \n");
    policies.sourceTemplateID = QStringLiteral("  template-id ");
    policies.color = AssistantSkillColor::Teal;
    policies.latencyPolicy = NuvraLatencyPolicy::AlwaysFast;
    policies.availability = NuvraSkillAvailability::DuringMeeting;
    policies.contextScope = NuvraContextScope::CurrentTopic;
    policies.evidencePolicy = NuvraEvidencePolicy::Cited;
    NuvraSkillDraft expected = policies;
    expected.prompt = QStringLiteral("keep");
    EXPECT_EQ(policies.normalized(defaults), expected);
}

TEST(NuvraSkillDraft, DefaultTextsFollowTheLanguageAtEachCall) {
    UserDefaults defaults;
    // One unchanged draft is normalized twice, so the difference in the results can come only from
    // the language at the time of the call.
    const NuvraSkillDraft blank = draft("", "", "", "", "");
    const QString english = blank.normalized(inLanguage(defaults, "en")).title;
    const QString indonesian = blank.normalized(inLanguage(defaults, "id")).title;
    EXPECT_EQ(english, QStringLiteral("Custom Skill"));
    EXPECT_EQ(indonesian, QStringLiteral("Keahlian Kustom"));

    // Still Indonesian, left over from the last inLanguage() call. The next check switches to
    // English, and the two after it rely on that.
    EXPECT_EQ(displayName(NuvraMeetingPhase::AfterMeeting, defaults), QStringLiteral("Setelah rapat"));
    EXPECT_EQ(displayName(NuvraContextScope::CurrentTopic, inLanguage(defaults, "en")),
              QStringLiteral("Current topic"));
    EXPECT_EQ(displayName(NuvraMeetingPhase::DuringMeeting, defaults), QStringLiteral("During the meeting"));
    EXPECT_EQ(displayName(NuvraContextScope::WholeMeeting, defaults), QStringLiteral("Whole meeting"));
}

TEST(SkillEnumerations, RawValuesAreExactCaseNamesInOrder) {
    EXPECT_EQ(allNuvraMeetingPhases(),
              (QList<NuvraMeetingPhase>{NuvraMeetingPhase::DuringMeeting, NuvraMeetingPhase::AfterMeeting}));
    EXPECT_EQ(rawValue(NuvraMeetingPhase::AfterMeeting), QStringLiteral("afterMeeting"));
    EXPECT_EQ(nuvraMeetingPhase(QStringLiteral("duringMeeting")), NuvraMeetingPhase::DuringMeeting);
    // The enumerator is spelled with a capital, the raw text is not, and reading does not ignore
    // case.
    EXPECT_EQ(nuvraMeetingPhase(QStringLiteral("DuringMeeting")), std::nullopt);
    QStringList colors;
    for (const AssistantSkillColor color : allAssistantSkillColors()) {
        colors.append(rawValue(color));
    }
    // One comparison of the joined list covers spelling, order and number of the colours.
    EXPECT_EQ(colors.join(QLatin1Char(',')), QStringLiteral("accent,blue,purple,pink,orange,green,teal"));
    EXPECT_EQ(rawValue(NuvraLatencyPolicy::AlwaysFast), QStringLiteral("alwaysFast"));
    EXPECT_EQ(nuvraSkillAvailability(QStringLiteral("both")), NuvraSkillAvailability::Both);
}

TEST(NuvraSkillDraft, CodesLikeTheStoredSkillWithoutIdentityOrTimes) {
    // Holds a null template ID, no policies except the colour, and an unknown key, all of which
    // must be accepted.
    const QJsonObject json = QJsonDocument::fromJson(R"({"title":"T","shortTitle":"S","subtitle":"u",
        "systemImage":"i","prompt":"p","sourceTemplateID":null,"color":"pink","extra":[1]})")
                                 .object();
    const NuvraSkillDraft decoded = NuvraSkillDraft::fromJson(json);
    EXPECT_EQ(decoded.color, AssistantSkillColor::Pink);
    EXPECT_EQ(decoded.evidencePolicy, NuvraEvidencePolicy::Plain);
    EXPECT_EQ(decoded.sourceTemplateID, std::nullopt);
    const QJsonObject written = decoded.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list. The absent template ID is
    // left out instead of being written as null, and there is no ID or time.
    EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("availability"), QStringLiteral("color"),
                                           QStringLiteral("contextScope"), QStringLiteral("evidencePolicy"),
                                           QStringLiteral("latencyPolicy"), QStringLiteral("prompt"),
                                           QStringLiteral("shortTitle"), QStringLiteral("subtitle"),
                                           QStringLiteral("systemImage"), QStringLiteral("title")}));
    EXPECT_EQ(NuvraSkillDraft::fromJson(written), decoded);

    QJsonObject wrongType = json;
    // A boolean is refused rather than converted to text.
    wrongType.insert(QStringLiteral("subtitle"), true);
    EXPECT_THROW(NuvraSkillDraft::fromJson(wrongType), APIDecodingError);
    QJsonObject wrongCase = json;
    // Leaving a policy out gives its default, but a value that is present must match exactly;
    // "WholeMeeting" with a capital does not.
    wrongCase.insert(QStringLiteral("contextScope"), QStringLiteral("WholeMeeting"));
    EXPECT_THROW(NuvraSkillDraft::fromJson(wrongCase), APIDecodingError);
}

TEST(StoredNuvraSkill, IsMadeFromADraftAndWritesWholeSecondsWithAnUpperCaseId) {
    NuvraSkillDraft source = draft("T", "T", "s", "i", "p");
    source.sourceTemplateID = QStringLiteral("tpl");
    const QUuid id = QUuid::fromString(QStringLiteral("0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a59"));
    // The 750 ms are there to show that writing cuts the fraction off: 30.750 becomes 30, not 31.
    // The record in memory keeps the full time.
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-03-01T10:20:30.750Z"), Qt::ISODateWithMs);
    const StoredNuvraSkill skill = StoredNuvraSkill::made(source, id, now);
    EXPECT_EQ(skill.draft(), source);
    EXPECT_EQ(skill.createdAt, now);
    EXPECT_EQ(skill.updatedAt, now);
    const QJsonObject json = skill.toJson();
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(),
              QStringLiteral("0D9E8F7A-6B5C-4D3E-A2F1-0E9D8C7B6A59"));
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2026-03-01T10:20:30Z"));
    EXPECT_EQ(json.value(QStringLiteral("sourceTemplateID")).toString(), QStringLiteral("tpl"));

    QJsonObject lowerCase = json;
    // IDs are written in upper case but read in either case, as the comparison is between QUuid
    // values.
    lowerCase.insert(QStringLiteral("id"), QStringLiteral("0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a59"));
    EXPECT_EQ(StoredNuvraSkill::fromJson(lowerCase).id, id);
    // Neither the ID, the times nor the short title has a default to fall back on, so dropping one
    // must fail.
    for (const char* key : {"createdAt", "id", "updatedAt", "shortTitle"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(StoredNuvraSkill::fromJson(missing), APIDecodingError) << key;
    }
}

} // namespace
} // namespace corvel
