#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace corvel {

class UserDefaults;

// Why the recordings folder could not be listed.
class MeetingNotesStoreError : public std::exception {
public:
    enum class Kind { recordingsDirectoryUnavailable, recordingsDirectoryPermissionDenied };

    static MeetingNotesStoreError unavailable(QString underlyingDescription) {
        return {Kind::recordingsDirectoryUnavailable, std::move(underlyingDescription)};
    }
    static MeetingNotesStoreError permissionDenied(QString folderPath) {
        return {Kind::recordingsDirectoryPermissionDenied, std::move(folderPath)};
    }

    Kind kind() const { return kind_; }
    // The underlying description (unavailable) or the folder path (permission denied).
    const QString& payload() const { return payload_; }
    // Resolved in the app language current in `defaults`; the path is never inserted.
    QString errorDescription(const UserDefaults& defaults) const;
    const char* what() const noexcept override { return "meeting notes folder error"; }

    friend bool operator==(const MeetingNotesStoreError& a, const MeetingNotesStoreError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    MeetingNotesStoreError(Kind kind, QString payload)
        : kind_(kind)
        , payload_(std::move(payload)) {}

    Kind kind_;
    QString payload_;
};

} // namespace corvel
