/*
 * Builds the list of connectors from a fixed catalogue and overlays it with the link states the
 * service reports. The catalogue sets the length and order of the result; matching rows change
 * only the availability and the account label.
 */
#include "detection/connectors/MeetingConnector.h"

#include "foundation/LocalizationSupport.h"

#include <QSet>

namespace corvel {

QList<MeetingConnector> MeetingConnector::catalogue(const UserDefaults& defaults) {
    MeetingConnector calendar;
    calendar.id = kGoogleCalendarID;
    calendar.name = QStringLiteral("Google Calendar");
    calendar.summary =
        LocalizationSupport::localizedString(QStringLiteral("connector_calendar_summary"), defaults);
    calendar.systemImage = QStringLiteral("calendar");
    calendar.availability = Availability::comingSoon;
    return {calendar};
}

QList<MeetingConnector> MeetingConnector::reconciled(const QList<MeetingConnector>& catalogue,
                                                     const QList<APIConnector>& rows) {
    QList<MeetingConnector> result;
    result.reserve(catalogue.size());
    for (const MeetingConnector& entry : catalogue) {
        MeetingConnector connector = entry;
        for (const APIConnector& row : rows) {
            if (row.id == entry.id) {
                // Replaces even the catalogue's comingSoon: a row with connected false and
                // needsReauth false makes the entry connectable. An entry with no row keeps its
                // catalogue values.
                connector.availability = availabilityOf(row);
                connector.accountLabel = row.accountLabel;
                break;
            }
        }
        result.append(connector);
    }
    return result;
}

MeetingConnector::Availability MeetingConnector::availabilityOf(const APIConnector& row) {
    // Tested first, so a row that is both connected and in need of authorisation reads as
    // needsReauth.
    if (row.needsReauth) {
        return Availability::needsReauth;
    }
    return row.connected ? Availability::connected : Availability::connectable;
}

} // namespace corvel
