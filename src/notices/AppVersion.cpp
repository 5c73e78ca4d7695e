/*
 * Turns dotted version text into numbers and orders versions by them. current() takes the text
 * from an information table and hands it to parse, which gives none as soon as one piece fails.
 * Equality is built on the ordering, so versions with different raw text can be equal.
 */
#include "notices/AppVersion.h"

#include "foundation/AppInfo.h"
#include "foundation/Text.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

namespace corvel {

namespace {

std::optional<std::int64_t> parseComponent(const QString& piece) {
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const QChar ch : piece) {
        const char16_t code = ch.unicode();
        if (code < u'0' || code > u'9') {
            return std::nullopt;
        }
        const std::int64_t digit = code - u'0';
        // Tested before multiplying, since signed overflow is undefined. For 922337203685477580 a
        // further 7 gives exactly the largest value and passes, while a further 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

AppVersion::AppVersion(std::vector<std::int64_t> components, QString raw)
    : components_(std::move(components))
    , raw_(std::move(raw)) {}

std::optional<AppVersion> AppVersion::parse(const QString& text) {
    const auto trimmedText = text::trimmedNonEmpty(QStringView(text));
    if (!trimmedText) {
        return std::nullopt;
    }
    const QString& trimmed = *trimmedText;
    std::vector<std::int64_t> components;
    // Empty pieces are kept so that "1..2" splits into "1", "" and "2" and fails on the middle
    // one.
    const QStringList pieces = trimmed.split(u'.', Qt::KeepEmptyParts);
    components.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString& piece : pieces) {
        const auto value = parseComponent(piece);
        if (!value) {
            return std::nullopt;
        }
        components.push_back(*value);
    }
    return AppVersion(std::move(components), trimmed);
}

std::optional<AppVersion> AppVersion::current(const QVariantMap& infoDictionary) {
    const QVariant value = infoDictionary.value(QStringLiteral("CFBundleShortVersionString"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return parse(value.toString());
}

std::optional<AppVersion> AppVersion::current() {
    return current(AppInfo::main().dictionary());
}

std::strong_ordering operator<=>(const AppVersion& a, const AppVersion& b) {
    const std::size_t length = std::max(a.components_.size(), b.components_.size());
    for (std::size_t i = 0; i < length; ++i) {
        // The shorter version is padded with zeros: 1.2 against 1.2.1 compares 0 with 1 and is
        // older. 2.10 is newer than 2.9 because 10 exceeds 9.
        const std::int64_t left = i < a.components_.size() ? a.components_[i] : 0;
        const std::int64_t right = i < b.components_.size() ? b.components_[i] : 0;
        if (left != right) {
            return left <=> right;
        }
    }
    return std::strong_ordering::equal;
}

bool operator==(const AppVersion& a, const AppVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

} // namespace corvel
