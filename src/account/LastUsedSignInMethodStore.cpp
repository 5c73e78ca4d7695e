/*
 * Converts between SignInMethod and its stored raw text; an empty read function loads as none, and
 * an empty write function makes save do nothing.
 */
#include "account/LastUsedSignInMethodStore.h"

namespace corvel {

std::optional<SignInMethod> LastUsedSignInMethodStore::load() const {
    const std::optional<QString> raw = read_ ? read_(key) : std::nullopt;
    return raw ? signInMethodFromRawValue(*raw) : std::nullopt;
}

void LastUsedSignInMethodStore::save(SignInMethod method) const {
    if (write_)
        write_(key, signInMethodRawValue(method));
}

} // namespace corvel
