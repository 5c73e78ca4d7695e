#pragma once

#include <cstdint>

namespace corvel {

// What the message line of the sign-in form shows, by precedence: the busy indicator, then the
// remote sign-out warning, then the error, then the local hint.
enum class AuthFormMessage : std::uint8_t { none, busy, warning, error, info };

} // namespace corvel
