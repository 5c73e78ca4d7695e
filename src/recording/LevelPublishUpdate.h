#pragma once

#include "recording/LevelUIUpdate.h"

#include <QUuid>

namespace corvel {

// A level update stamped with the level epoch it belongs to; the controller applies only updates
// of its current epoch.
struct LevelPublishUpdate {
    QUuid sessionID;
    LevelUIUpdate ui;

    friend bool operator==(const LevelPublishUpdate&, const LevelPublishUpdate&) = default;
};

} // namespace corvel
