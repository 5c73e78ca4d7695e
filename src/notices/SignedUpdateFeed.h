#pragma once

#include "notices/AppVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// One release as the update feed announces it, after its signature checked.
//
// The feed is a JSON object {"payload": base64, "signature": base64}: the
// payload bytes are a JSON object {"version": "2.4.0", "url": "https://..."}
// and the signature is the Ed25519 signature of exactly those bytes. The
// release's page is only ever opened in the browser, never downloaded here.
struct SignedUpdateFeed {
    AppVersion version;
    QUrl downloadPageURL;

    // None when the document is malformed, the key is not a 32-byte Ed25519
    // public key (base64), the signature does not verify, the version does
    // not parse or the page address is not https.
    static std::optional<SignedUpdateFeed> verify(const QByteArray& document,
                                                  const QByteArray& publicKeyBase64);
};

} // namespace corvel
