#pragma once

#include "api/APIConnector.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// One outside service the account can be linked to, as the connectors page shows it: the app's own
// catalogue entry, with the link state the service reports. A plain value.
struct MeetingConnector {
    enum class Availability {
        connected,
        // Linked, but the service needs the user to authorise again.
        needsReauth,
        connectable,
        // Shown, but cannot be connected.
        comingSoon,
    };

    static inline const QString kGoogleCalendarID = QStringLiteral("google-calendar");

    // Also the provider name in the service's connector paths.
    QString id;
    QString name;
    QString summary;
    // The name of the row's icon.
    QString systemImage;
    Availability availability = Availability::comingSoon;
    // The linked account as the service labels it; absent when not linked.
    std::optional<QString> accountLabel;

    // The connectors the app knows, in the order shown; summaries in the app language current in
    // `defaults`. The connectors model builds it once, at its construction.
    static QList<MeetingConnector> catalogue(const UserDefaults& defaults);
    // One entry per catalogue entry, in its order: a service row of the same id (exact; the first of
    // several wins) sets the availability and the account label; other rows are dropped.
    static QList<MeetingConnector> reconciled(const QList<MeetingConnector>& catalogue,
                                              const QList<APIConnector>& rows);
    // The availability a service row stands for: reauthorisation first, then linked or not.
    static Availability availabilityOf(const APIConnector& row);

    friend bool operator==(const MeetingConnector&, const MeetingConnector&) = default;
};

inline size_t qHash(MeetingConnector::Availability availability, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(availability), seed);
}

// Over every field, as equality compares them.
inline size_t qHash(const MeetingConnector& connector, size_t seed = 0) noexcept {
    return qHashMulti(seed, connector.id, connector.name, connector.summary, connector.systemImage,
                      connector.availability, connector.accountLabel.has_value(),
                      connector.accountLabel.value_or(QString()));
}

} // namespace corvel
