#pragma once

#include <QString>
#include <QVariantMap>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvel {

// A dotted release version ("2.10.0"). Versions compare by their numbers, a
// missing trailing component counting as zero, so 1.2 and 1.2.0 are equal.
class AppVersion {
public:
    // Accepts only non-empty runs of ASCII digits separated by single dots,
    // after trimming; anything else (signs, letters, "1..2", overflow) is none.
    static std::optional<AppVersion> parse(const QString& text);

    // The running version, read from the app-info table's
    // "CFBundleShortVersionString" when that holds a parsable text.
    static std::optional<AppVersion> current(const QVariantMap& infoDictionary);
    // The same for this build's own table.
    static std::optional<AppVersion> current();

    const std::vector<std::int64_t>& components() const { return components_; }
    const QString& raw() const { return raw_; }
    QString description() const { return raw_; }

    friend std::strong_ordering operator<=>(const AppVersion& a, const AppVersion& b);
    friend bool operator==(const AppVersion& a, const AppVersion& b);

private:
    AppVersion(std::vector<std::int64_t> components, QString raw);

    std::vector<std::int64_t> components_;
    QString raw_;
};

} // namespace corvel
