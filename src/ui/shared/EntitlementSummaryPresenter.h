#pragma once

#include "api/APIEntitlement.h"
#include "foundation/AppLanguage.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace corvel {

class UserDefaults;

// What the plan and usage summary shows, worked out from an entitlement, the moment of drawing, the
// app language (read from the defaults now), a locale and a time zone. Pure: no model, no clock of its
// own, no state, so the same inputs always give the same texts. Main thread (it reads the defaults).
class EntitlementSummaryPresenter {
public:
    using Window = APIEntitlement::QuotaWindow;

    // How close a meter is to its end.
    enum class Tone { normal, warning, critical };

    struct Inputs {
        const UserDefaults& defaults;
        QDateTime now;
        QLocale locale;
        QTimeZone timeZone;
    };

    // The large meter of the window that binds now.
    struct Hero {
        Window window = Window::month;
        Tone tone = Tone::normal;
        // While critical: the limit-reached sentence shown in place of the figure and caption.
        std::optional<QString> limitReached;
        QString figure;
        QString caption;
        double fraction = 0;
        QString usedOfLimit;
        std::optional<QString> reset;
        friend bool operator==(const Hero&, const Hero&) = default;
    };

    // The small meter of the other window while both a daily and a monthly limit apply.
    struct Compact {
        Window window = Window::month;
        QString title;
        QString value;
        double fraction = 0;
        // The bar's colour follows the fraction alone.
        Tone barTone = Tone::normal;
        std::optional<QString> reset;
        friend bool operator==(const Compact&, const Compact&) = default;
    };

    struct Assistant {
        Tone tone = Tone::normal;
        QString value;
        friend bool operator==(const Assistant&, const Assistant&) = default;
    };

    struct Presentation {
        QString planName;
        Hero hero;
        std::optional<Compact> compact;
        Assistant assistant;
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    EntitlementSummaryPresenter() = delete;

    static Presentation present(const APIEntitlement& entitlement, const Inputs& inputs);

    static std::optional<Window> secondaryWindow(const APIEntitlement& entitlement, const QDateTime& now);
    static double usageFraction(const APIEntitlement& entitlement, Window window, const QDateTime& now);
    static Tone transcriptionTone(const APIEntitlement& entitlement, Window window, const QDateTime& now);
    static Tone fractionTone(double fraction);
    static Assistant assistant(const APIEntitlement& entitlement, const UserDefaults& defaults);
    static QString remaining(const APIEntitlement& entitlement, Window window, const Inputs& inputs);
    static QString used(const APIEntitlement& entitlement, Window window, const Inputs& inputs);
    static QString limit(const APIEntitlement& entitlement, Window window, const Inputs& inputs);
    static QString remainingText(const APIEntitlement& entitlement, Window window, const Inputs& inputs);

    // Whole hours from `now` until `reset` (none when already past), halves away from zero.
    static qint64 roundedHoursUntil(const QDateTime& reset, const QDateTime& now);
    // "account_usage_resets_at" within a day, else "account_usage_resets_on", filled with the relative
    // phrase and the exact moment.
    static QString resetLabel(const QDateTime& reset, const Inputs& inputs);
    // A future offset of whole minutes below an hour, whole hours below a day, else whole days; never
    // less than one of its unit.
    static QString relativeReset(const QDateTime& to, const QDateTime& from, AppLanguage language);
    // Hour and minute; beyond 23 rounded hours also day and abbreviated month, and the year when the
    // reset falls in another year than `from`. The locale decides the order of the fields.
    static QString exactReset(const QDateTime& reset, const QDateTime& from, const QLocale& locale,
                              const QTimeZone& timeZone);
};

} // namespace corvel
