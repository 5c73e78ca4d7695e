#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace corvel {

// The application's information table (what a bundle's Info dictionary holds elsewhere): bundle
// identifier with the build flavour's suffix, version, service URLs and update-feed settings. The
// build generates the main table; tests build their own, values of the wrong type included, because
// readers must cope with any value.
class AppInfo {
public:
    static constexpr QStringView kBundleIdentifier = u"CFBundleIdentifier";
    static constexpr QStringView kShortVersion = u"CFBundleShortVersionString";
    static constexpr QStringView kVersion = u"CFBundleVersion";
    static constexpr QStringView kAPIBaseURL = u"CorvelAPIBaseURL";
    static constexpr QStringView kWebBaseURL = u"CorvelWebBaseURL";
    static constexpr QStringView kUpdateFeedURL = u"CorvelUpdateFeedURL";
    static constexpr QStringView kUpdatePublicKey = u"CorvelUpdatePublicKey";
    static constexpr QStringView kUpdateAutomaticChecks = u"CorvelUpdateAutomaticChecks";
    static constexpr QStringView kUsesDataProtectionKeychain = u"CorvelUsesDataProtectionKeychain";

    AppInfo() = default;
    explicit AppInfo(QVariantMap values)
        : values_(std::move(values)) {}

    // The table generated for this build. Keys whose configured value is empty are absent.
    static const AppInfo& main();

    const QVariantMap& dictionary() const { return values_; }
    QVariant value(QStringView key) const { return values_.value(key.toString()); }
    bool contains(QStringView key) const { return values_.contains(key.toString()); }

    // The value when it is text (resp. a bool); a value of another type reads as absent.
    std::optional<QString> string(QStringView key) const;
    std::optional<bool> boolean(QStringView key) const;

    std::optional<QString> bundleIdentifier() const { return string(kBundleIdentifier); }
    std::optional<QString> shortVersion() const { return string(kShortVersion); }

private:
    QVariantMap values_;
};

} // namespace corvel
