#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// The failure of a workspace cache operation. Descriptions are fixed English texts for logs.
class WorkspaceStoreError : public std::exception {
public:
    enum class Kind {
        sqlite,
        incompleteNoteChange,
        incompleteSkillChange,
        incompleteGroupChange,
        readOnlyEntity,
        // The owner's cache was cleared (sign-out) while a sync for that owner was running; the sync
        // stops without writing that owner's rows again.
        ownerCleared,
    };

    // `resultCode` is SQLite's extended result code when one is known, 0 otherwise.
    static WorkspaceStoreError sqlite(const QString& message, int resultCode = 0);
    static WorkspaceStoreError incompleteNoteChange(const QString& noteID);
    static WorkspaceStoreError incompleteSkillChange(const QString& skillID);
    static WorkspaceStoreError incompleteGroupChange(const QString& groupID);
    static WorkspaceStoreError readOnlyEntity();
    static WorkspaceStoreError ownerCleared();

    Kind kind() const { return kind_; }
    // The SQLite message, or the entity identifier of an incomplete change.
    const QString& payload() const { return payload_; }
    int resultCode() const { return resultCode_; }
    // The file is damaged or is no SQLite database at all.
    bool isDamagedFile() const;

    QString errorDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const WorkspaceStoreError& a, const WorkspaceStoreError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    WorkspaceStoreError(Kind kind, QString payload, int resultCode);

    Kind kind_;
    QString payload_;
    int resultCode_;
    std::string what_;
};

} // namespace corvel
