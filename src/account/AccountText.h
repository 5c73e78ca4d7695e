#pragma once

#include <QString>

#include <exception>

namespace corvel {

class UserDefaults;

// Texts this library builds from errors, worded in the app language current in `defaults`
// ("appLanguage" read afresh on every call, so a language change applies to the next text built).
class AccountText {
public:
    // The text an error shows to people: the service error's or the browser flow's own text, else
    // the error's diagnostic.
    static QString errorDescription(const std::exception_ptr& error, const UserDefaults& defaults);
};

} // namespace corvel
