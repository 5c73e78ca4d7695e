/*
 * Lists the variants that select a button's colours and focus ring placement.
 */
#pragma once

#include <cstdint>

namespace corvel {

enum class CorvelButtonVariant : std::uint8_t {
    primary,
    secondary,
    ghost,
    danger,
};

} // namespace corvel
