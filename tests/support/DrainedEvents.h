#pragma once

namespace corvel::test {

// Delivers everything the main thread's event loop holds (posted events such as layout requests,
// queued calls and paints; zero-interval timers; what the window system sent, after a round trip to
// it) until a whole pass delivers nothing more, and returns true. It waits for no time to pass: work
// not queued yet (an answer from another thread, a timer not due yet) needs a wait on its own state
// first. A running animation's frames are time passing, not queued work, so they do not keep it
// busy; what a frame leads to (a paint) is delivered. Gives up, false, after `timeoutMs` of work that
// never ends.
bool drainEvents(int timeoutMs = 30000);

} // namespace corvel::test
