/*
 * Builds the ordered list of resource folders: the compiled-in one, then the installed one if
 * found. bundles() gathers the paths, and uniqueBundles() turns them into ResourceBundle objects
 * and drops repeats. The main bundle comes first, which telemetry relies on when it takes the
 * first entry.
 */
#include "foundation/AppResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvel::AppResourceLocator {

const QList<ResourceBundle>& bundles() {
    // The first call fixes the result, so a call made before the application object exists leaves
    // out the executable's share folder for good.
    static const QList<ResourceBundle> found = [] {
        QStringList roots{QString::fromLatin1(kMainBundlePath)};
        if (auto package = findPackageBundle()) {
            roots.append(*package);
        }
        return uniqueBundles(roots);
    }();
    return found;
}

std::optional<QString> findPackageBundle() {
    QStringList candidates;
    // Without an application object applicationDirPath() is empty, and the candidate would wrongly
    // become "/../share/corvel".
    if (QCoreApplication::instance() != nullptr) {
        candidates.append(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") +
                          QLatin1String(kPackageBundleName));
    }
    for (const QString& dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        candidates.append(dataFolder + u'/' + QLatin1String(kPackageBundleName));
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            // Tidies the text of the path: "/opt/bin/../share/corvel" becomes "/opt/share/corvel".
            return QDir::cleanPath(candidate);
        }
    }
    return std::nullopt;
}

QList<ResourceBundle> uniqueBundles(const QStringList& rootPaths) {
    QList<ResourceBundle> result;
    for (const QString& root : rootPaths) {
        ResourceBundle bundle(root);
        const bool listed = std::any_of(result.cbegin(), result.cend(), [&](const ResourceBundle& earlier) {
            return earlier.rootPath() == bundle.rootPath();
        });
        if (!listed) {
            result.append(bundle);
        }
    }
    return result;
}

} // namespace corvel::AppResourceLocator
