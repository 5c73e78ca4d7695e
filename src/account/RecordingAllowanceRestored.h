#pragma once

#include "account/RecordingAuthorization.h"
#include "api/APIQuotaWindow.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// A used-up allowance that has time again: which window came back and how much can be recorded now.
struct RecordingAllowanceRestored {
    APIQuotaWindow window = APIQuotaWindow::day;
    qint64 remainingSeconds = 0;

    QString title() const;
    // The remaining time rounded up to whole minutes.
    QString message() const;

    // Compares two successive authorizations of the same user; something only when a quota that was
    // exceeded became allowed because its day or its period rolled over. `now` judges the current
    // entitlement's daily remainder.
    static std::optional<RecordingAllowanceRestored> detect(const RecordingAuthorization& previous,
                                                            const RecordingAuthorization& current,
                                                            const QDateTime& now);

    friend bool operator==(const RecordingAllowanceRestored&, const RecordingAllowanceRestored&) = default;
};

} // namespace corvel
