/*
 * Builds the app's info table once, on the first call to main, and reads typed values from it,
 * giving nothing when the stored type differs.
 */
#include "foundation/AppInfo.h"

namespace corvel {

namespace detail {
QVariantMap generatedAppInfo(); // AppInfoTable.cpp, written by CMake into the build tree
}

const AppInfo& AppInfo::main() {
    static const AppInfo table(detail::generatedAppInfo());
    return table;
}

std::optional<QString> AppInfo::string(QStringView key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return stored.toString();
}

std::optional<bool> AppInfo::boolean(QStringView key) const {
    const QVariant stored = value(key);
    // No conversion is tried: a stored string "true" gives nothing.
    if (stored.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return stored.toBool();
}

} // namespace corvel
