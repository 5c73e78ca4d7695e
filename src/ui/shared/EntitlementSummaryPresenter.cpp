/*
 * Turns an entitlement's limits and usage into the texts, fractions and tones of a usage summary.
 * present() asks the entitlement which window binds, fills the large meter for it, adds a small
 * meter for the other window where a daily limit applies, and ends with the assistant's messages.
 * The current moment comes in with the inputs, so all parts of one presentation refer to the same
 * instant. The reset texts share one rounding to hours, which keeps their wording, relative phrase
 * and date in step.
 */
#include "ui/shared/EntitlementSummaryPresenter.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/RelativeTimeFormatter.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

using Tone = EntitlementSummaryPresenter::Tone;
using Window = EntitlementSummaryPresenter::Window;

constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerDay = 86400;
// Less than this left counts as used up, even where the used fraction is still below 1.
constexpr qint64 kCriticalRemainingSeconds = 10;
constexpr double kWarningFraction = 0.9;

QString localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

QString filled(const char* key, const UserDefaults& defaults, const QList<text::FormatArg>& args) {
    return text::fillPlaceholders(localized(key, defaults), args);
}

// NaN compares false with both bounds, so std::clamp would pass it through; it becomes 0 instead.
// A usage of 1.2 times the limit becomes 1.
double clampedFraction(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// A moment already past gives 0, and so does an invalid one, for which secsTo() returns 0.
qint64 secondsUntil(const QDateTime& to, const QDateTime& from) {
    return std::max<qint64>(0, from.secsTo(to));
}

// An absent limit and one of 0 or less both count as no daily limit.
bool hasPositiveDailyLimit(const APIEntitlement& entitlement) {
    return entitlement.limits.transcriptionSecondsPerDay.value_or(0) > 0;
}

std::optional<QDateTime> resetTime(const APIEntitlement& entitlement, Window window) {
    if (window == Window::day) {
        return entitlement.dayEnd;
    }
    return entitlement.periodEnd;
}

} // namespace

EntitlementSummaryPresenter::Presentation
EntitlementSummaryPresenter::present(const APIEntitlement& entitlement, const Inputs& inputs) {
    Presentation presentation;
    presentation.planName = entitlement.displayPlanName(inputs.defaults);

    Hero& hero = presentation.hero;
    // Chosen first, because the tone, texts, fraction and reset of the large meter all depend on
    // the window.
    hero.window = entitlement.bindingWindow(inputs.now);
    hero.tone = transcriptionTone(entitlement, hero.window, inputs.now);
    if (hero.tone == Tone::critical) {
        hero.limitReached = localized(hero.window == Window::day ? "quota_daily_limit_reached"
                                                                 : "quota_monthly_limit_reached",
                                      inputs.defaults);
    }
    hero.figure = remaining(entitlement, hero.window, inputs);
    hero.caption =
        localized(hero.window == Window::day ? "quota_left_today" : "quota_left_this_month", inputs.defaults);
    hero.fraction = usageFraction(entitlement, hero.window, inputs.now);
    hero.usedOfLimit =
        filled("quota_used_of_limit", inputs.defaults,
               {used(entitlement, hero.window, inputs), limit(entitlement, hero.window, inputs)});
    if (const std::optional<QDateTime> reset = resetTime(entitlement, hero.window)) {
        hero.reset = resetLabel(*reset, inputs);
    }

    if (const std::optional<Window> other = secondaryWindow(entitlement, inputs.now)) {
        Compact compact;
        compact.window = *other;
        compact.title =
            localized(*other == Window::day ? "quota_today" : "quota_this_month", inputs.defaults);
        compact.value = remainingText(entitlement, *other, inputs);
        compact.fraction = usageFraction(entitlement, *other, inputs.now);
        // The value text switches on the seconds left, the bar on the fraction. With 5 s left of
        // 3600 the text already says that the limit is reached, while the bar, at about 0.999, has
        // the warning tone.
        compact.barTone = fractionTone(compact.fraction);
        if (const std::optional<QDateTime> reset = resetTime(entitlement, *other)) {
            compact.reset = resetLabel(*reset, inputs);
        }
        presentation.compact = compact;
    }

    presentation.assistant = assistant(entitlement, inputs.defaults);
    return presentation;
}

std::optional<Window> EntitlementSummaryPresenter::secondaryWindow(const APIEntitlement& entitlement,
                                                                   const QDateTime& now) {
    // A second meter needs both a positive daily limit and a daily remainder for this moment. If
    // either is missing, the large meter stands alone.
    if (!hasPositiveDailyLimit(entitlement) || !entitlement.remainingDailySeconds(now)) {
        return std::nullopt;
    }
    // The opposite of the binding window, so for the same moment the two meters never show the
    // same one.
    return entitlement.bindingWindow(now) == Window::month ? Window::day : Window::month;
}

double EntitlementSummaryPresenter::usageFraction(const APIEntitlement& entitlement, Window window,
                                                  const QDateTime& now) {
    if (window == Window::month) {
        const qint64 limit = entitlement.limits.transcriptionSeconds;
        // A month without allowance counts as fully used, which also keeps the division below from
        // a zero divisor. fractionTone() makes this 1 critical.
        if (limit <= 0) {
            return 1;
        }
        return clampedFraction(static_cast<double>(entitlement.usage.transcriptionSeconds) /
                               static_cast<double>(limit));
    }
    // Unlike the month, a day without a limit that applies gives an empty meter, not a full one.
    if (!hasPositiveDailyLimit(entitlement) || !entitlement.remainingDailySeconds(now)) {
        return 0;
    }
    const auto limit = static_cast<double>(*entitlement.limits.transcriptionSecondsPerDay);
    // Usage not reported for today counts as 0. With 5400 s used of 7200 the result is 0.75.
    return clampedFraction(static_cast<double>(entitlement.usage.transcriptionSecondsToday.value_or(0)) /
                           limit);
}

// Looks at the seconds left before the fraction, so that a nearly empty window is critical
// whatever its size. With 9 s left of a 60 s limit the tone is critical at a fraction of 0.85,
// without passing through warning; with 11 s left, at about 0.82, it is still normal.
Tone EntitlementSummaryPresenter::transcriptionTone(const APIEntitlement& entitlement, Window window,
                                                    const QDateTime& now) {
    if (window == Window::month && entitlement.monthlyRemainingSeconds() < kCriticalRemainingSeconds) {
        return Tone::critical;
    }
    if (window == Window::day) {
        if (const std::optional<qint64> left = entitlement.remainingDailySeconds(now);
            left && *left < kCriticalRemainingSeconds) {
            return Tone::critical;
        }
    }
    return fractionTone(usageFraction(entitlement, window, now));
}

// Both thresholds are inclusive, and the higher one must be tested first: exactly 0.9 is a
// warning, exactly 1.0 is critical.
Tone EntitlementSummaryPresenter::fractionTone(double fraction) {
    if (fraction >= 1.0) {
        return Tone::critical;
    }
    if (fraction >= kWarningFraction) {
        return Tone::warning;
    }
    return Tone::normal;
}

EntitlementSummaryPresenter::Assistant
EntitlementSummaryPresenter::assistant(const APIEntitlement& entitlement, const UserDefaults& defaults) {
    const std::optional<qint64> limit = entitlement.limits.assistantMessages;
    if (!limit) {
        return {Tone::normal, localized("account_usage_unlimited", defaults)};
    }
    const qint64 usage = entitlement.usage.assistantMessages;
    Tone tone = Tone::normal;
    // A limit of 0 or less is critical without dividing by it.
    if (*limit < 1) {
        tone = Tone::critical;
    } else {
        tone = fractionTone(static_cast<double>(usage) / static_cast<double>(*limit));
    }
    // Overuse leaves 0 rather than a negative count. With a limit of 50, 45 messages used give a
    // warning and 5 left; 60 used are critical with 0 left.
    const qint64 left = std::max<qint64>(0, *limit - usage);
    return {tone, filled("account_messages_left", defaults, {left, *limit})};
}

QString EntitlementSummaryPresenter::remaining(const APIEntitlement& entitlement, Window window,
                                               const Inputs& inputs) {
    if (window == Window::day) {
        // When the entitlement has no daily text for this moment, the monthly remainder below is
        // used instead.
        if (std::optional<QString> daily = entitlement.formattedDailyRemaining(inputs.defaults, inputs.now)) {
            return *daily;
        }
    }
    const qint64 left = entitlement.monthlyRemainingSeconds();
    if (left <= 0) {
        return APIEntitlement::formattedDuration(0, inputs.defaults);
    }
    return APIEntitlement::formattedDuration(APIEntitlement::roundedUpToMinute(left), inputs.defaults);
}

QString EntitlementSummaryPresenter::used(const APIEntitlement& entitlement, Window window,
                                          const Inputs& inputs) {
    if (window == Window::day) {
        const std::optional<qint64> usedToday = entitlement.usedDailySeconds(inputs.now);
        // An empty text stands for a day whose usage is unknown.
        return usedToday ? APIEntitlement::formattedDuration(*usedToday, inputs.defaults) : QString();
    }
    const qint64 limit = std::max<qint64>(0, entitlement.limits.transcriptionSeconds);
    const qint64 usage = std::max<qint64>(0, entitlement.usage.transcriptionSeconds);
    // Usage beyond the limit is shown as the limit, so the used part never exceeds the whole: 4000
    // s of 3600 reads as 3600. Negative values were raised to 0 first.
    return APIEntitlement::formattedDuration(std::min(limit, usage), inputs.defaults);
}

QString EntitlementSummaryPresenter::limit(const APIEntitlement& entitlement, Window window,
                                           const Inputs& inputs) {
    if (window == Window::day) {
        return entitlement.formattedDailyLimit(inputs.defaults, inputs.now).value_or(QString());
    }
    return APIEntitlement::formattedDuration(std::max<qint64>(0, entitlement.limits.transcriptionSeconds),
                                             inputs.defaults);
}

QString EntitlementSummaryPresenter::remainingText(const APIEntitlement& entitlement, Window window,
                                                   const Inputs& inputs) {
    // Asks for the tone instead of comparing seconds, so this text changes at the same point as
    // the critical state of the large meter.
    if (transcriptionTone(entitlement, window, inputs.now) == Tone::critical) {
        return localized("quota_limit_reached", inputs.defaults);
    }
    return filled("quota_remaining", inputs.defaults, {remaining(entitlement, window, inputs)});
}

qint64 EntitlementSummaryPresenter::roundedHoursUntil(const QDateTime& reset, const QDateTime& now) {
    // Half an hour is added before the whole division: 5399 s gives 1, 5400 s gives 2.
    return (secondsUntil(reset, now) + kSecondsPerHour / 2) / kSecondsPerHour;
}

QString EntitlementSummaryPresenter::resetLabel(const QDateTime& reset, const Inputs& inputs) {
    const char* key =
        roundedHoursUntil(reset, inputs.now) < 24 ? "account_usage_resets_at" : "account_usage_resets_on";
    return filled(key, inputs.defaults,
                  {relativeReset(reset, inputs.now, AppLanguage::current(inputs.defaults)),
                   exactReset(reset, inputs.now, inputs.locale, inputs.timeZone)});
}

QString EntitlementSummaryPresenter::relativeReset(const QDateTime& to, const QDateTime& from,
                                                   AppLanguage language) {
    using Unit = RelativeTimeFormatter::Unit;
    const qint64 seconds = secondsUntil(to, from);
    // Minutes are rounded up, hours and days to the nearest. So 3540 s is 59 minutes, while 3541 s
    // makes 60 and moves on to one hour. At 84600 s the hours round to 24, and the phrase becomes
    // one day.
    const qint64 minutes = (seconds + kSecondsPerMinute - 1) / kSecondsPerMinute;
    const qint64 hours = (seconds + kSecondsPerHour / 2) / kSecondsPerHour;
    const qint64 days = (seconds + kSecondsPerDay / 2) / kSecondsPerDay;
    const auto phrase = [language](qint64 value, Unit unit) {
        // A reset that is due or past has 0 minutes and is still phrased as 1.
        return RelativeTimeFormatter::phrase(std::max<qint64>(value, 1), unit,
                                             RelativeTimeFormatter::Style::numeric, language);
    };
    if (minutes <= 59) {
        return phrase(minutes, Unit::minute);
    }
    if (hours <= 23) {
        return phrase(hours, Unit::hour);
    }
    return phrase(days, Unit::day);
}

QString EntitlementSummaryPresenter::exactReset(const QDateTime& reset, const QDateTime& from,
                                                const QLocale& locale, const QTimeZone& timeZone) {
    // Converted before the time, day or year is read, since each can differ between zones.
    const QDateTime local = reset.toTimeZone(timeZone);
    // The locale's own short time pattern, so 12- or 24-hour clocks and separators follow it; without
    // the seconds the C locale's has.
    const QString time = locale.toString(local.time(), MediumDateTimeFormatter::shortTimePattern(locale));
    if (roundedHoursUntil(reset, from) <= 23) {
        return time;
    }
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // The order of day and month is read from the locale's short date pattern: dd/MM/yyyy has its
    // d first and gives "d MMM", M/d/yy gives "MMM d".
    const bool dayFirst = shortDate.indexOf(QLatin1Char('d')) < shortDate.indexOf(QLatin1Char('M'));
    QString pattern = dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
    // Both years are taken in the display time zone, because around New Year the same instant can
    // fall in different years elsewhere.
    if (local.date().year() != from.toTimeZone(timeZone).date().year()) {
        pattern += dayFirst ? QStringLiteral(" yyyy") : QStringLiteral(", yyyy");
    }
    return locale.toString(local.date(), pattern) + QStringLiteral(" ") + time;
}

} // namespace corvel
