#pragma once

#include "app/AppBootstrap.h"
#include "app/AppPlaces.h"
#include "app/AppStepObserver.h"

#include <QHash>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace corvel {

class AsyncClock;
class PermissionManager;
class RecordingPreferencesStore;
class RecordingsFolderCoordinator;
class SerialWorker;
class SessionCoordinator;
class SessionPersisting;
class UserDefaults;

// The composition root's input: the few objects the start-up builds itself, and where this run keeps
// its files. `make()` removes what older versions left behind, then builds every model, store and
// service in one fixed order, hands each its collaborators and the closures through which it
// reaches the session, the owner and the cache, and returns them in `AppBootstrap`.
//
// Nothing here waits: the keychain's retired items were deleted on the keychain worker before the
// session was read, and everything else `make()` touches is the user defaults, a few small files and
// folder names. It opens no database and sends no request. Main thread only.
struct AppBootstrapFactory {
    std::shared_ptr<UserDefaults> userDefaults;
    RecordingPreferencesStore* preferencesStore = nullptr;
    RecordingsFolderCoordinator* recordingsFolderCoordinator = nullptr;
    PermissionManager* permissionManager = nullptr;
    std::shared_ptr<SessionPersisting> sessionPersistence;
    std::shared_ptr<SessionCoordinator> sessionCoordinator;
    // The service-backed calendar source and the calendar connector; the app passes false.
    bool calendarEnabled = false;
    // Searched for the development calendar switch.
    QHash<QString, QString> calendarEnvironment;

    // Where this run keeps its files and which service it talks to.
    AppPlaces places;
    // Every "now", timer and sleep of the models.
    std::shared_ptr<const AsyncClock> clock;
    // The waits of pending meetings and note files; the same as `clock` in the app.
    std::shared_ptr<const AsyncClock> waitClock;
    // The process's one network session. Not owned; outlives the record.
    QNetworkAccessManager* network = nullptr;
    // The repair uploads' worker.
    std::shared_ptr<SerialWorker> uploadWorker;
    AppStepObserver observer;

    // The names of make()'s steps, in order.
    static const QStringList& stepNames();

    AppBootstrap make() const;

private:
    void step(int index) const;
};

} // namespace corvel
