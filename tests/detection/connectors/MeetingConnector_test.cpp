/*
 * Checks the value types behind the connectors list: the built-in catalogue, how service rows are
 * merged into it, how destination kinds are read and how delivery progress compares. No service or
 * model is involved; each test builds values and compares whole records, so a field that changes
 * by mistake fails as well. The merge is the central part: reconciled() takes a catalogue and the
 * service's rows and returns the catalogue's entries with a new availability and label.
 */
#include "detection/connectors/ConnectorDestination.h"
#include "detection/connectors/DeliveryProgress.h"
#include "detection/connectors/MeetingConnector.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <QSet>

#include <gtest/gtest.h>

using corvel::APIConnector;
using corvel::ConnectorDestination;
using corvel::DeliveryProgress;
using corvel::MeetingConnector;
using Availability = MeetingConnector::Availability;

namespace {

// The name differs from the catalogue's on purpose of the comparison: reconciliation must keep the
// catalogue's name, so a row's name that leaked through would make the whole-record check fail.
APIConnector row(const QString& id, bool connected, bool needsReauth,
                 std::optional<QString> label = std::nullopt) {
    return APIConnector{id, QStringLiteral("Some other name"), connected, needsReauth, std::move(label)};
}

TEST(MeetingConnectorTest, CatalogueHoldsTheCalendarComingSoon) {
    corvel::UserDefaults defaults;
    // Set to Indonesian so that the summary must follow the defaults handed to catalogue(), as the
    // expected text is looked up for that language directly.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const QList<MeetingConnector> catalogue = MeetingConnector::catalogue(defaults);
    ASSERT_EQ(catalogue.size(), 1);
    const MeetingConnector expected{
        QStringLiteral("google-calendar"),
        QStringLiteral("Google Calendar"),
        corvel::LocalizationSupport::localizedString(QStringLiteral("connector_calendar_summary"),
                                                     corvel::AppLanguage::Indonesian),
        QStringLiteral("calendar"),
        Availability::comingSoon,
        std::nullopt};
    EXPECT_EQ(catalogue.front(), expected);
    // If the lookup merely gave the key back, both sides above would be equal with no translation
    // present. This rules that out.
    EXPECT_NE(expected.summary, QStringLiteral("connector_calendar_summary"));
}

TEST(MeetingConnectorTest, RecordsAreSetMembersOverEveryField) {
    corvel::UserDefaults defaults;
    const MeetingConnector plain = MeetingConnector::catalogue(defaults).front();
    MeetingConnector emptyLabel = plain;
    // A label that is present but empty is not the same as no label, so this record must count as
    // different from the plain one.
    emptyLabel.accountLabel = QString();
    MeetingConnector linked = plain;
    linked.availability = Availability::connected;
    // Four entries go in and the repeated plain one collapses, which leaves 3. Equality and hash
    // have to cover the same fields for this to hold.
    EXPECT_EQ((QSet<MeetingConnector>{plain, plain, emptyLabel, linked}).size(), 3);
    const ConnectorDestination page{QStringLiteral("d"), QStringLiteral("Notes"),
                                    ConnectorDestination::Kind::page};
    ConnectorDestination other = page;
    other.kind = ConnectorDestination::Kind::other;
    EXPECT_EQ((QSet<ConnectorDestination>{page, page, other}).size(), 2);
}

TEST(MeetingConnectorTest, ReconciliationTakesStateAndLabelFromTheFirstMatchingRow) {
    corvel::UserDefaults defaults;
    const QList<MeetingConnector> catalogue = MeetingConnector::catalogue(defaults);
    const QString calendar = QStringLiteral("google-calendar");
    const QString label = QStringLiteral("me@example.com");
    // With a matching row, a needed sign-in outranks connected, and a row with neither flag gives
    // connectable. Without a matching row the catalogue's coming soon stays. The label is copied
    // whatever the state. In "first row wins", the second row is connected and labelled, but the
    // result is connectable with no label because the first match decides.
    const struct Case {
        const char* name;
        QList<APIConnector> rows;
        Availability availability;
        std::optional<QString> label;
    } cases[] = {
        {"no rows", {}, Availability::comingSoon, std::nullopt},
        {"connected", {row(calendar, true, false, label)}, Availability::connected, label},
        {"reauth, not connected", {row(calendar, false, true)}, Availability::needsReauth, std::nullopt},
        {"reauth and connected", {row(calendar, true, true, label)}, Availability::needsReauth, label},
        {"neither", {row(calendar, false, false)}, Availability::connectable, std::nullopt},
        {"label without link", {row(calendar, false, false, label)}, Availability::connectable, label},
        {"first row wins",
         {row(calendar, false, false), row(calendar, true, false, label)},
         Availability::connectable,
         std::nullopt},
        {"unknown ids add nothing",
         {row(QStringLiteral("notion"), true, false, label)},
         Availability::comingSoon,
         std::nullopt},
        {"letter case matters",
         {row(QStringLiteral("Google-Calendar"), true, false, label)},
         Availability::comingSoon,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MeetingConnector> result = MeetingConnector::reconciled(catalogue, c.rows);
        ASSERT_EQ(result.size(), 1);
        // Starts from the catalogue's entry and changes two fields, so id, name, summary and the
        // rest must come through untouched.
        MeetingConnector expected = catalogue.front();
        expected.availability = c.availability;
        expected.accountLabel = c.label;
        EXPECT_EQ(result.front(), expected);
    }
}

TEST(MeetingConnectorTest, DestinationKindsMapExactly) {
    // Matching is by exact spelling, so "channel" is a channel while "Channel" falls to other, as
    // does a kind the app has no case for, such as "database".
    const struct {
        const char* kind;
        ConnectorDestination::Kind expected;
    } cases[] = {
        {"channel", ConnectorDestination::Kind::channel}, {"person", ConnectorDestination::Kind::person},
        {"page", ConnectorDestination::Kind::page},       {"project", ConnectorDestination::Kind::project},
        {"Channel", ConnectorDestination::Kind::other},   {"database", ConnectorDestination::Kind::other},
        {"", ConnectorDestination::Kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ConnectorDestination::kindOf(QString::fromLatin1(c.kind)), c.expected);
    }
}

TEST(MeetingConnectorTest, DeliveryProgressComparesCaseAndPayload) {
    const QUrl link(QStringLiteral("https://example.com/item"));
    EXPECT_EQ(DeliveryProgress::delivered(), DeliveryProgress::delivered());
    // The same case with and without a link must differ, so the payload takes part in the
    // comparison.
    EXPECT_NE(DeliveryProgress::delivered(), DeliveryProgress::delivered(link));
    EXPECT_EQ(DeliveryProgress::delivered(link), DeliveryProgress::delivered(link));
    EXPECT_NE(DeliveryProgress::failed(QStringLiteral("a")), DeliveryProgress::failed(QStringLiteral("b")));
    EXPECT_EQ(DeliveryProgress::sending(), DeliveryProgress::sending());
    // Neither value carries a payload, so the case alone has to tell them apart.
    EXPECT_NE(DeliveryProgress::sending(), DeliveryProgress::delivered());
    EXPECT_NE(DeliveryProgress::sending(), DeliveryProgress::failed(QString()));
}

} // namespace
