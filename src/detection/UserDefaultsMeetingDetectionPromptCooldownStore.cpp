/*
 * Keeps, for each bundle identifier, the moment a prompt cooldown ends. Every public call first
 * reads the stored dictionary into a map of numbers, and a change writes a whole replacement
 * dictionary rather than one entry. Looking up an expiration does not compare it with the current
 * time, so a past one is still returned until removeExpired drops it.
 */
#include "detection/UserDefaultsMeetingDetectionPromptCooldownStore.h"

#include "foundation/UserDefaults.h"

#include <QMap>
#include <QVariantMap>

namespace corvel {

namespace {

using Expirations = QMap<QString, double>;

QString key() {
    return QString::fromLatin1(UserDefaultsMeetingDetectionPromptCooldownStore::kKey);
}

// A Bool keeps its own type in the defaults and is no number here.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

Expirations read(const UserDefaults& defaults) {
    Expirations expirations;
    const std::optional<QVariantMap> stored = defaults.dictionary(key());
    if (!stored) {
        return expirations;
    }
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (isNumber(it.value())) {
            expirations.insert(it.key(), it.value().toDouble());
        }
    }
    return expirations;
}

void write(UserDefaults& defaults, const Expirations& expirations) {
    QVariantMap stored;
    for (auto it = expirations.cbegin(); it != expirations.cend(); ++it) {
        stored.insert(it.key(), it.value());
    }
    defaults.setValue(key(), stored);
}

double secondsSince1970(const QDateTime& moment) {
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

UserDefaultsMeetingDetectionPromptCooldownStore::UserDefaultsMeetingDetectionPromptCooldownStore(
    UserDefaults& userDefaults)
    : userDefaults_(userDefaults) {}

std::optional<QDateTime>
UserDefaultsMeetingDetectionPromptCooldownStore::expiration(const QString& bundleID) const {
    const Expirations expirations = read(userDefaults_);
    const auto found = expirations.constFind(bundleID);
    if (found == expirations.cend()) {
        return std::nullopt;
    }
    // Rounded because the product can land just below a whole millisecond: 1700000000.123 seconds
    // must come back as 1700000000123, not one less.
    return QDateTime::fromMSecsSinceEpoch(qRound64(found.value() * 1000.0), Qt::UTC);
}

void UserDefaultsMeetingDetectionPromptCooldownStore::setExpiration(const QDateTime& expiration,
                                                                    const QString& bundleID) {
    Expirations expirations = read(userDefaults_);
    expirations.insert(bundleID, secondsSince1970(expiration));
    write(userDefaults_, expirations);
}

void UserDefaultsMeetingDetectionPromptCooldownStore::removeExpired(const QDateTime& moment) {
    const Expirations expirations = read(userDefaults_);
    const double limit = secondsSince1970(moment);
    Expirations kept;
    for (auto it = expirations.cbegin(); it != expirations.cend(); ++it) {
        // Strictly later: with a limit of 100, an entry at 100 goes and one at 100.5 stays.
        if (it.value() > limit) {
            kept.insert(it.key(), it.value());
        }
    }
    // Nothing expired, so no write happens. Both maps hold numbers only, so an entry of another
    // type does not cause a write by itself.
    if (kept == expirations) {
        return;
    }
    if (kept.isEmpty()) {
        userDefaults_.remove(key());
    } else {
        write(userDefaults_, kept);
    }
}

} // namespace corvel
