#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

class UserDefaults;

// Why the skills file could not be read or written; `path` names the file or folder.
class NuvraSkillStoreError : public std::exception {
public:
    enum class Code { locationUnavailable, unreadable, undecodable, unwritable };

    NuvraSkillStoreError(Code code, QString path, QString detail = {});

    Code code() const { return code_; }
    const QString& path() const { return path_; }
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }
    // The text shown to the user, in the app language current in `defaults`.
    QString localizedDescription(const UserDefaults& defaults) const;

private:
    Code code_;
    QString path_;
    QString detail_;
    std::string what_;
};

} // namespace corvel
