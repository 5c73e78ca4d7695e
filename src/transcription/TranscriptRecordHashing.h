#pragma once

#include <QHashFunctions>

#include <optional>

namespace corvel {

// Hashes an optional field as its presence and then its value, so that absent and 0 hash apart.
template <class T>
size_t hashOptional(size_t seed, const std::optional<T>& value) noexcept {
    seed = qHashMulti(seed, value.has_value());
    return value ? qHashMulti(seed, *value) : seed;
}

} // namespace corvel
