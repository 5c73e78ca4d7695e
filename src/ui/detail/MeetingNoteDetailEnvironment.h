#pragma once

#include "notes/NotePlaybackEngine.h"

namespace corvel {

class Announcer;
class AsyncClock;
class DesktopReduceMotion;
class ExternalURLOpener;
class UserDefaults;

// What the views of a note's page (its summary and transcript tabs, the page of a meeting in progress)
// take from the window: texts, time, motion, links, announcements and the engine of a local recording's
// player. None of the pointers is owned; each outlives the views. A view copies the record.
struct MeetingNoteDetailEnvironment {
    // Required: the app language.
    UserDefaults* defaults = nullptr;
    // Required.
    const AsyncClock* clock = nullptr;
    // Optional: whether the desktop asks for less motion; without it the views animate.
    const DesktopReduceMotion* reduceMotion = nullptr;
    // Optional: the summary's links open nowhere without it.
    ExternalURLOpener* urlOpener = nullptr;
    // Optional: speaks what a copy did through the window's accessible status label.
    Announcer* announcer = nullptr;
    // Each call makes a new engine for the player of a meeting in progress, which plays its local file.
    NotePlaybackEngine::Factory localPlaybackEngines;
};

} // namespace corvel
