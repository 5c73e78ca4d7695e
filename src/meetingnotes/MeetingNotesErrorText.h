#pragma once

#include <QString>

#include <exception>

namespace corvel {

class UserDefaults;

// The text an error shows in the notes window, in the app language current in `defaults`.
namespace MeetingNotesErrorText {

QString describe(const std::exception_ptr& error, const UserDefaults& defaults);

} // namespace MeetingNotesErrorText

} // namespace corvel
