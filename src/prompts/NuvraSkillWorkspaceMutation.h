#pragma once

#include "assistant/StoredNuvraSkill.h"

#include <QDateTime>
#include <QUuid>

namespace corvel {

// One skill change to deliver to the workspace: the skill as it now is, or its deletion.
struct NuvraSkillWorkspaceMutation {
    enum class Kind { Upsert, Delete };

    Kind kind = Kind::Upsert;
    StoredNuvraSkill skill; // Upsert
    QUuid id;               // Delete
    QDateTime updatedAt;    // Delete: when it was deleted

    static NuvraSkillWorkspaceMutation upsert(StoredNuvraSkill skill) {
        return {Kind::Upsert, std::move(skill), {}, {}};
    }
    static NuvraSkillWorkspaceMutation deletion(const QUuid& id, const QDateTime& updatedAt) {
        return {Kind::Delete, {}, id, updatedAt};
    }

    friend bool operator==(const NuvraSkillWorkspaceMutation&, const NuvraSkillWorkspaceMutation&) = default;
};

} // namespace corvel
