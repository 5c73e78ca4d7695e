#pragma once

#include "account/RecordingAuthorization.h"
#include "api/APIQuotaWindow.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// A used-up allowance that has time again: which window came back and how much can be recorded now.
struct RecordingAllowanceRestored {
    APIQuotaWindow window = APIQuotaWindow::day;
    qint64 remainingSeconds = 0;

    // The notification's title and body, in the app language current in `defaults`. The body gives
    // the remaining time rounded up to whole minutes.
    QString title(const UserDefaults& defaults) const;
    QString message(const UserDefaults& defaults) const;

    // Compares two successive authorizations of the same user; something only when a quota that was
    // exceeded became allowed because its day or its period rolled over. `now` judges the current
    // entitlement's daily remainder.
    static std::optional<RecordingAllowanceRestored> detect(const RecordingAuthorization& previous,
                                                            const RecordingAuthorization& current,
                                                            const QDateTime& now);

    friend bool operator==(const RecordingAllowanceRestored&, const RecordingAllowanceRestored&) = default;
};

} // namespace corvel
