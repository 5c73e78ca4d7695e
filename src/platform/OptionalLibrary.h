#pragma once

#include <QString>

namespace corvel {

// A C library's functions loaded on first use and kept for the life of the process, for a library the
// program does not link so that a start does not pay for loading it. `Library` holds the function
// pointers; it names this class a friend and has a private default constructor and a private
// `QString load()` that fills them and returns an empty text when all were found, else what was not.
// The first call of instance() or loadError(), from any thread, loads it once. Thread-safe.
template <typename Library>
class OptionalLibrary final {
public:
    OptionalLibrary() = delete;

    // The loaded functions, or nullptr when a library or function is missing (loadError() says which).
    static const Library* instance() {
        const State& loaded = state();
        return loaded.error.isEmpty() ? &loaded.library : nullptr;
    }

    static QString loadError() { return state().error; }

private:
    struct State {
        Library library;
        QString error;

        State()
            : error(library.load()) {}
    };

    static const State& state() {
        static const State loaded;
        return loaded;
    }
};

} // namespace corvel
