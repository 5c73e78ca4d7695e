#pragma once

#include "account/SignInMethod.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvel {

// Remembers the method of the last successful sign-in under the user default
// "lastUsedSignInMethod" (its raw value). The default store is reached through two functions so that
// the composition root decides which store that is.
class LastUsedSignInMethodStore {
public:
    static inline const QString key = QStringLiteral("lastUsedSignInMethod");

    using Read = std::function<std::optional<QString>(const QString& key)>;
    using Write = std::function<void(const QString& key, const QString& value)>;

    LastUsedSignInMethodStore(Read read, Write write)
        : read_(std::move(read))
        , write_(std::move(write)) {}

    // None when nothing, or no known method, is stored.
    std::optional<SignInMethod> load() const;
    void save(SignInMethod method) const;

private:
    Read read_;
    Write write_;
};

} // namespace corvel
