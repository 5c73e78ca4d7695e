#pragma once

#include "api/APINote.h"
#include "api/APINoteSummary.h"

#include <optional>

namespace corvel {

// One cached workspace note: its list row, the downloaded full note when the cache holds one and the
// read asked for it (lists never carry it), and whether the full note is exempt from eviction.
struct WorkspaceCachedNote {
    APINoteSummary summary;
    std::optional<APINote> fullNote;
    bool isPinned = false;

    friend bool operator==(const WorkspaceCachedNote&, const WorkspaceCachedNote&) = default;
};

} // namespace corvel
