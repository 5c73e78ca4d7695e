/*
 * Gathers from the system where one run keeps its files, which keychain service it uses and which
 * settings it reads, into a plain value that holds no open file or handle.
 */
#include "app/AppPlaces.h"

#include "foundation/AppInfo.h"
#include "foundation/FilePaths.h"
#include "foundation/KeychainStore.h"
#include "foundation/UserDefaults.h"

#include <QProcessEnvironment>

namespace corvel {

AppPlaces AppPlaces::standard() {
    AppPlaces places;
    places.defaultsFile = UserDefaults::standardFilePath();
    try {
        places.appSupport = FilePaths::appSupportDirectory();
    } catch (const FilePaths::FileError&) {
        // A missing folder is a state the record can carry, so the failure stops here and the
        // other places are still filled in.
        places.appSupport = std::nullopt;
    }
    places.keychainService = KeychainStore::service(AppInfo::main().bundleIdentifier());
    places.infoDictionary = AppInfo::main().dictionary();
    places.environment = processEnvironment();
    return places;
}

QHash<QString, QString> AppPlaces::processEnvironment() {
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> table;
    for (const QString& name : system.keys()) {
        table.insert(name, system.value(name));
    }
    return table;
}

} // namespace corvel
