/*
 * Picks out of the window environment what a session needs and assigns it member by member under
 * the same names; no null check is made here, so an absent optional collaborator is passed on as
 * absent.
 */
#include "ui/window/MeetingNotesWindowEnvironment.h"

namespace corvel {

MeetingNotesWindowSession::Services MeetingNotesWindowEnvironment::sessionServices() const {
    MeetingNotesWindowSession::Services services;
    // A collaborator added to Services keeps its default value until it is also assigned here, so
    // extend the two together.
    services.noteFileWorker = noteFileWorker;
    services.defaults = defaults;
    services.clock = clock;
    services.account = account;
    services.recordingStatus = recordingStatus;
    services.windowModel = windowModel;
    services.finalizer = finalizer;
    services.connectors = connectors;
    services.noticeCenter = noticeCenter;
    services.workspaceStore = workspaceStore;
    services.workspaceSyncEngine = workspaceSyncEngine;
    services.workspaceNotesRepository = workspaceNotesRepository;
    services.summaryService = summaryService;
    services.skillStoreLocation = skillStoreLocation;
    services.localPlaybackEngines = localPlaybackEngines;
    services.streamPlaybackEngines = streamPlaybackEngines;
    return services;
}

} // namespace corvel
