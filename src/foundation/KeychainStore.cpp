/*
 * Turns keychain items, which are plain bytes, into the identifiers and keys the application uses.
 * Item reads, writes and deletes pass through loadData(), saveData() and deleteItem(), which add
 * the service name fixed at construction. The device identifier is sought in its own item, then in
 * the stored session, and is otherwise made anew. A failed read looks the same as an absent item,
 * so callers that need the reason ask for the availability.
 */
#include "foundation/KeychainStore.h"

#include "foundation/AppInfo.h"
#include "foundation/AppLogger.h"
#include "foundation/StoredSession.h"
#include "foundation/Text.h"

#include <QStringDecoder>

namespace corvel {
namespace {

Logger keychainLog() {
    return AppLogger::network();
}

// Valid UTF-8 only; invalid bytes count as no text rather than being replaced.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of holding it back for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's call returns a lazy object; assigning it to a QString runs the conversion, and
    // hasError() tells nothing before that.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

// The suffix match is case-sensitive, and a missing identifier or any other ending gives the plain
// name. Items are found by this name, so changing it would leave those already stored out of
// reach.
QString KeychainStore::service(const std::optional<QString>& bundleIdentifier) {
    QString name = QStringLiteral("divuzororedar");
    if (bundleIdentifier) {
        if (bundleIdentifier->endsWith(u".dev")) {
            name += QStringLiteral(".dev");
        } else if (bundleIdentifier->endsWith(u".staging")) {
            name += QStringLiteral(".staging");
        }
    }
    return name;
}

KeychainStore::KeychainStore(std::shared_ptr<KeychainBackend> backend)
    : KeychainStore(std::move(backend), service(AppInfo::main().bundleIdentifier())) {}

KeychainStore::KeychainStore(std::shared_ptr<KeychainBackend> backend, QString service)
    : backend_(std::move(backend))
    , service_(std::move(service)) {}

std::optional<QByteArray> KeychainStore::loadData(QStringView account) const {
    return backend_->read(service_, account.toString());
}

bool KeychainStore::saveData(const QByteArray& data, QStringView account) const {
    const QString name = account.toString();
    // Adds only when the backend says the item is missing. After Failure the item may well exist,
    // so no add is tried.
    switch (backend_->update(service_, name, data)) {
    case KeychainBackend::Status::Success:
        return true;
    case KeychainBackend::Status::ItemNotFound:
        return backend_->add(service_, name, data) == KeychainBackend::Status::Success;
    case KeychainBackend::Status::Failure:
        break;
    }
    return false;
}

void KeychainStore::deleteItem(QStringView account) const {
    backend_->remove(service_, account.toString());
}

QString KeychainStore::loadOrCreateDeviceID() const {
    if (std::optional<QString> stored = storedDeviceID()) {
        return *std::move(stored);
    }
    // Looking at the session first lets an install that lost only its device item keep its
    // identity. If storing fails and no session carries an identifier, the next call makes a
    // different UUID.
    const QString deviceID = newDeviceID(loadData(kSessionKey));
    storeDeviceID(deviceID);
    return deviceID;
}

std::optional<QString> KeychainStore::storedDeviceID() const {
    const std::optional<QByteArray> stored = loadData(kDeviceIDKey);
    return stored ? text::trimmedNonEmpty(utf8Text(*stored)) : std::nullopt;
}

// The session item counts only when it decodes as a whole session; a damaged item gives no device
// identifier either.
QString KeychainStore::newDeviceID(const std::optional<QByteArray>& sessionData) {
    const std::optional<StoredSession> session =
        sessionData ? StoredSession::decode(*sessionData) : std::nullopt;
    // A session whose identifier is blank after trimming counts as carrying none.
    std::optional<QString> carried =
        session ? text::trimmedNonEmpty(QStringView(session->deviceID)) : std::nullopt;
    return carried ? *std::move(carried) : text::newUUIDText(text::LetterCase::Upper);
}

// Leaves the session item alone. The new identifier is returned even when storing it failed, in
// which case a later load can still give the old one.
QString KeychainStore::rotateDeviceID() const {
    const QString deviceID = text::newUUIDText(text::LetterCase::Upper);
    storeDeviceID(deviceID);
    keychainLog().notice(LogLine(u"keychain.device_id_rotated").explain(u"this install is now a new device"));
    return deviceID;
}

void KeychainStore::storeDeviceID(const QString& deviceID) const {
    if (!saveData(deviceID.toUtf8(), kDeviceIDKey)) {
        keychainLog().error(
            LogLine(u"keychain.device_id_write_failed").explain(u"next sign-in will register a new device"));
    }
}

// A summary item that is not valid UTF-8 counts as absent, so the gateway key is used and its
// bytes then overwrite that item. The text is returned untrimmed and may be empty.
std::optional<QString> KeychainStore::loadOpenAISummaryToken() const {
    if (const auto stored = loadData(kOpenAISummaryAccount)) {
        if (auto token = utf8Text(*stored)) {
            return token;
        }
    }
    const auto gateway = loadData(kLegacyLLMGatewayAccount);
    if (!gateway) {
        return std::nullopt;
    }
    const auto token = utf8Text(*gateway);
    if (!token) {
        return std::nullopt;
    }
    // The gateway item goes only once its copy is stored, so a failed write never loses the key.
    if (saveData(*gateway, kOpenAISummaryAccount)) {
        deleteItem(kLegacyLLMGatewayAccount);
    }
    return token;
}

// deleteItem() reports nothing, so each delete is tried whatever became of the one before.
void KeychainStore::deleteRetiredProviderCredentials() const {
    deleteItem(kTranscriptionProvidersKey);
    deleteItem(kSummaryProvidersKey);
    deleteItem(kOpenAISummaryAccount);
    deleteItem(kLegacyLLMGatewayAccount);
}

} // namespace corvel
