#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvel {

// Where one run of the app keeps its files and which service it talks to. The app itself takes the
// user's places (`standard()`); a test or benchmark passes a temporary tree and the stand-in
// service, and a second start over the same places is the next launch of the app.
struct AppPlaces {
    // The user-defaults file.
    QString defaultsFile;
    // The Application Support folder; none when the system names no data folder. The recordings
    // folder is always resolved from the user defaults and this folder's rules (FilePaths).
    std::optional<QString> appSupport;
    // The folder of the active-recording markers; none: "ActiveRecordings" in Application Support.
    std::optional<QString> markerFolder;
    // The keychain service the session, device id and entitlement are stored under.
    QString keychainService;
    // The app-info table: service URLs, version, update feed, sign-in switches.
    QVariantMap infoDictionary;
    // The process environment as the app reads it (service URLs, calendar switch, update feed).
    QHash<QString, QString> environment;

    // This user's places: the standard defaults file, the XDG data folder, the build flavour's
    // keychain service, this build's app-info table and the process environment.
    static AppPlaces standard();
    // The process environment as a table.
    static QHash<QString, QString> processEnvironment();
};

} // namespace corvel
