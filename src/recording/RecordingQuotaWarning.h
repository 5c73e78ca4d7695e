#pragma once

#include "api/APIQuotaWindow.h"

#include <QString>
#include <QUuid>

namespace corvel {

class UserDefaults;

// One warning that the allowance of `window` is about to run out during a recording. A plain
// value; it may cross threads.
struct RecordingQuotaWarning {
    // The recording's warning session; the system notification names its request with it.
    QUuid sessionID;
    APIQuotaWindow window = APIQuotaWindow::month;
    // Allowance left when the warning was made, at least 1.
    qint64 remainingSeconds = 1;
    // The threshold the warning stands for.
    qint64 thresholdSeconds = 0;

    // "<time left, rounded up to a minute> left today / this month", in the app language current in
    // `defaults`.
    QString title(const UserDefaults& defaults) const;
    QString detail(const UserDefaults& defaults) const;

    friend bool operator==(const RecordingQuotaWarning&, const RecordingQuotaWarning&) = default;
};

} // namespace corvel
