#pragma once

namespace corvel {

// Which case of the account model's status holds, without its payload. The
// account model lives above this library; it reports its status through this.
enum class AccountStatusKind {
    awaitingVerification,
    signedIn,
    checking,
    signedOut,
    awaitingEmailCompletion,
};

} // namespace corvel
