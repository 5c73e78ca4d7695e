/*
 * Reads an account's plan, limits and usage from JSON, writes them back, and works out how much
 * transcription time is left, which window limits it and what text to show. Daily questions go
 * through hasCurrentDailyLimit, so once the day has ended only the monthly figures count. The
 * remainders feed bindingWindow and quotaLockKey, and the formatting methods turn the results into
 * localised text. No result is cached, so callers that need answers to agree should pass the same
 * instant to each call.
 */
#include "api/APIEntitlement.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"
#include "api/APIText.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace corvel {

namespace {

// Compared with >= in quotaLockKey: a remainder of 9 seconds locks, exactly 10 does not.
constexpr qint64 kLockThresholdSeconds = 10;

// Plain signed overflow is undefined behaviour, so the builtin detects it instead. The sign of rhs
// then gives the direction: subtracting a negative ran past the maximum, subtracting a positive
// ran past the minimum.
qint64 saturatingSubtract(qint64 lhs, qint64 rhs) {
    qint64 result = 0;
    if (__builtin_sub_overflow(lhs, rhs, &result)) {
        return rhs < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return result;
}

} // namespace

APIEntitlement APIEntitlement::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIEntitlement entitlement;
    entitlement.plan = reader.string(QStringLiteral("plan"));
    entitlement.limits = reader.record<APILimits>(QStringLiteral("limits"));
    entitlement.usage = reader.record<APIUsage>(QStringLiteral("usage"));
    entitlement.periodEnd = reader.date(QStringLiteral("period_end"));
    entitlement.dayEnd = reader.optionalDate(QStringLiteral("day_end"));
    entitlement.upgradeURL = reader.optionalUrl(QStringLiteral("upgrade_url"));
    entitlement.minimumVersion = reader.optionalString(QStringLiteral("minimum_version"));
    entitlement.updateURL = reader.optionalUrl(QStringLiteral("update_url"));
    return entitlement;
}

// Absent optionals are left out rather than written as null, in step with the optional reads in
// fromJson.
QJsonObject APIEntitlement::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("plan"), plan);
    json.insert(QStringLiteral("limits"), limits.toJson());
    json.insert(QStringLiteral("usage"), usage.toJson());
    json.insert(QStringLiteral("period_end"), APIDateCoding::encode(periodEnd));
    if (dayEnd) {
        json.insert(QStringLiteral("day_end"), APIDateCoding::encode(*dayEnd));
    }
    if (upgradeURL) {
        json.insert(QStringLiteral("upgrade_url"), upgradeURL->toString(QUrl::FullyEncoded));
    }
    if (minimumVersion) {
        json.insert(QStringLiteral("minimum_version"), *minimumVersion);
    }
    if (updateURL) {
        json.insert(QStringLiteral("update_url"), updateURL->toString(QUrl::FullyEncoded));
    }
    return json;
}

// A limit without a dayEnd does not expire. The comparison is strict, so at the exact instant of
// dayEnd the limit has already lapsed. Callers dereference transcriptionSecondsPerDay after a true
// result, so the has_value test must stay part of it.
bool APIEntitlement::hasCurrentDailyLimit(const QDateTime& now) const {
    return limits.transcriptionSecondsPerDay.has_value() && (!dayEnd || now < *dayEnd);
}

std::optional<qint64> APIEntitlement::remainingDailySeconds(const QDateTime& asOf) const {
    if (!hasCurrentDailyLimit(asOf)) {
        return std::nullopt;
    }
    const qint64 today = usage.transcriptionSecondsToday.value_or(0);
    // Overuse reads as nothing left: a limit of 600 with 700 used gives 0, not -100.
    return std::max<qint64>(0, saturatingSubtract(*limits.transcriptionSecondsPerDay, today));
}

std::optional<qint64> APIEntitlement::usedDailySeconds(const QDateTime& now) const {
    if (!hasCurrentDailyLimit(now)) {
        return std::nullopt;
    }
    // Both figures are raised to at least 0 before the minimum is taken, so the result stays
    // between 0 and the limit: 700 used of 600 reports 600.
    const qint64 limit = std::max<qint64>(0, *limits.transcriptionSecondsPerDay);
    const qint64 today = std::max<qint64>(0, usage.transcriptionSecondsToday.value_or(0));
    return std::min(limit, today);
}

qint64 APIEntitlement::monthlyRemainingSeconds() const {
    return saturatingSubtract(limits.transcriptionSeconds, usage.transcriptionSeconds);
}

qint64 APIEntitlement::effectiveRemainingSeconds(const QDateTime& now) const {
    qint64 remaining = monthlyRemainingSeconds();
    if (const std::optional<qint64> daily = remainingDailySeconds(now)) {
        remaining = std::min(remaining, *daily);
    }
    // The daily remainder is already 0 or more, so only an overdrawn month can make the minimum
    // negative.
    return std::max<qint64>(0, remaining);
}

// Compares against the unclamped monthly remainder, and a tie goes to the month. With 300 left
// today and 1200 this month the day binds; with 0 left in both, or an overdrawn month, the month
// does.
APIEntitlement::QuotaWindow APIEntitlement::bindingWindow(const QDateTime& now) const {
    const std::optional<qint64> daily = remainingDailySeconds(now);
    if (daily && *daily < monthlyRemainingSeconds()) {
        return QuotaWindow::day;
    }
    return QuotaWindow::month;
}

QString APIEntitlement::capitalisedPlanKey(const QString& plan) {
    QString text = plan;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool startOfWord = true;
    for (QChar& character : text) {
        if (character.isSpace()) {
            startOfWord = true;
            continue;
        }
        // Later letters are lowered as well as first ones raised, so "PRO_max" becomes "Pro Max".
        character = startOfWord ? character.toUpper() : character.toLower();
        startOfWord = false;
    }
    return text;
}

// The match is exact and case-sensitive; any other key is shown through capitalisedPlanKey, which
// is not localised.
QString APIEntitlement::displayPlanName(const UserDefaults& defaults) const {
    if (plan == QLatin1String("free")) {
        return APIText::localized(QStringLiteral("account_plan_free"), defaults);
    }
    if (plan == QLatin1String("lite")) {
        return APIText::localized(QStringLiteral("account_plan_lite"), defaults);
    }
    if (plan == QLatin1String("pro")) {
        return APIText::localized(QStringLiteral("account_plan_pro"), defaults);
    }
    return capitalisedPlanKey(plan);
}

qint64 APIEntitlement::roundedUpToMinute(qint64 seconds) {
    if (seconds <= 0) {
        return 0;
    }
    // Adding 59 before dividing could overflow near the top of the range, so the remainder is
    // tested instead: 61 gives 1 + 1 = 2 minutes, 60 gives 1.
    const qint64 minutes = seconds / 60 + (seconds % 60 == 0 ? 0 : 1);
    constexpr qint64 kLargestMinuteCount = std::numeric_limits<qint64>::max() / 60;
    // The cap keeps the multiplication in range. Inputs past the last whole minute that fits in
    // qint64 yield that minute.
    return std::min(minutes, kLargestMinuteCount) * 60;
}

// Rounds down: 3599 shows 59 minutes, and 7325 shows 2 hours and 122 % 60 = 2 minutes. Callers
// showing a remainder round it up first.
QString APIEntitlement::formattedDuration(qint64 seconds, const UserDefaults& defaults) {
    const qint64 clamped = std::max<qint64>(0, seconds);
    if (clamped < 3600) {
        return APIText::localizedInteger(QStringLiteral("account_minutes"), clamped / 60, defaults);
    }
    return APIText::localizedIntegers(QStringLiteral("account_hours_minutes"), clamped / 3600,
                                      (clamped / 60) % 60, defaults);
}

std::optional<QString> APIEntitlement::formattedDailyRemaining(const UserDefaults& defaults,
                                                               const QDateTime& now) const {
    const std::optional<qint64> remaining = remainingDailySeconds(now);
    if (!remaining) {
        return std::nullopt;
    }
    // Rounding up first keeps a remainder of 1 to 59 seconds from showing as 0 minutes.
    return formattedDuration(roundedUpToMinute(*remaining), defaults);
}

std::optional<QString> APIEntitlement::formattedDailyLimit(const UserDefaults& defaults,
                                                           const QDateTime& now) const {
    if (!hasCurrentDailyLimit(now)) {
        return std::nullopt;
    }
    // The limit is not rounded up, unlike the remainder, so 90 seconds shows as 1 minute.
    return formattedDuration(std::max<qint64>(0, *limits.transcriptionSecondsPerDay), defaults);
}

QString APIEntitlement::formattedRemaining(const UserDefaults& defaults, const QDateTime& now) const {
    return formattedDuration(roundedUpToMinute(effectiveRemainingSeconds(now)), defaults);
}

std::optional<QString> APIEntitlement::quotaLockKey(const QDateTime& now) const {
    if (effectiveRemainingSeconds(now) >= kLockThresholdSeconds) {
        return std::nullopt;
    }
    if (bindingWindow(now) == QuotaWindow::month) {
        return QStringLiteral("recording_quota_locked_month_until");
    }
    // Without a dayEnd there is no time to put in the text, so a key without one is chosen.
    return dayEnd ? QStringLiteral("recording_quota_locked_today_until")
                  : QStringLiteral("recording_quota_locked_today");
}

std::optional<QString> APIEntitlement::quotaLockMessage(const UserDefaults& defaults,
                                                        const QDateTime& now) const {
    const std::optional<QString> key = quotaLockKey(now);
    if (!key) {
        return std::nullopt;
    }
    // Dates follow the user's locale and time zone, whatever the app language.
    const QLocale locale = QLocale::system();
    // These branches must mirror those of quotaLockKey, with the same instant, so that each key
    // receives the argument its text needs: date and time for the month, time alone for the day,
    // none without a dayEnd.
    if (bindingWindow(now) == QuotaWindow::month) {
        const QDateTime end = periodEnd.toLocalTime();
        const QString when = locale.toString(end.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                             locale.toString(end.time(), QLocale::ShortFormat);
        return APIText::localizedText(*key, when, defaults);
    }
    if (dayEnd) {
        return APIText::localizedText(
            *key, locale.toString(dayEnd->toLocalTime().time(), QLocale::ShortFormat), defaults);
    }
    return APIText::localized(*key, defaults);
}

} // namespace corvel
