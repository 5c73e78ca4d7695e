/*
 * Stores, finds and deletes secrets with libsecret's blocking calls, keyed by a pair of service
 * and account. The public methods take the mutex, obtain the service connection and then either
 * search by attributes or look up the default collection; locked items and collections are
 * detected and refused before a secret is read or written. Small owning types release the GLib
 * objects, lists and errors on every return path. Failures are logged where they are detected, so
 * callers get just a status or an empty result.
 */
#include "platform/SecretServiceKeychainBackend.h"

#include "foundation/AppLogger.h"

#include <libsecret/secret.h>

#include <memory>

namespace corvel {
namespace {

// libsecret keeps using the schema by pointer, hence the static. The entry with a null name ends
// the attribute list. SECRET_SCHEMA_NONE makes the schema name part of the match, so an item with
// the same service and account under another schema is not found.
const SecretSchema* itemSchema() {
    static const SecretSchema schema = {SecretServiceKeychainBackend::kSchemaName,
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Gives back one reference. unique_ptr skips its deleter for null, so a failed libsecret call can
// be wrapped without a check.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A list of SecretItem references that unrefs them all.
struct ItemList {
    GList* items = nullptr;
    ItemList() = default;
    explicit ItemList(GList* list)
        : items(list) {}
    // Two copies would unref the same items twice. Declaring these also removes the implicit move,
    // so functions hand a list out by returning it as a temporary, which is built in place.
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

Logger keychainLog() {
    return AppLogger::network();
}

// `error` is null when the failure was found by a check here and not reported by libsecret; the
// line then has no error field. simplified() folds line breaks in the service's message into
// spaces.
void logFailure(QStringView event, QStringView account, const GError* error, QStringView explanation) {
    LogLine line(event);
    line.field(u"account", account);
    if (error != nullptr)
        line.field(u"error", QString::fromUtf8(error->message).simplified());
    keychainLog().error(line.explain(explanation));
}

std::unique_ptr<GHashTable, HashTableUnref> attributesFor(const QString& service, const QString& account) {
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    // secret_attributes_build copies the strings.
    return std::unique_ptr<GHashTable, HashTableUnref>(secret_attributes_build(
        itemSchema(), "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr));
}

// The shared connection to the Secret Service, with a session for transferring secrets.
GObjectPtr<SecretService> connect(QStringView account) {
    GError* rawError = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError);
    ErrorPtr error(rawError);
    if (service == nullptr)
        logFailure(u"keychain.unavailable", account, error.get(), u"no Secret Service to keep secrets in");
    return GObjectPtr<SecretService>(service);
}

// The items with these attributes, unlocked ones first. `failed` tells a failed search from no items.
ItemList searchItems(SecretService* connection, const QString& service, const QString& account,
                     SecretSearchFlags flags, bool& failed) {
    auto attributes = attributesFor(service, account);
    GError* rawError = nullptr;
    GList* items =
        secret_service_search_sync(connection, itemSchema(), attributes.get(), flags, nullptr, &rawError);
    ErrorPtr error(rawError);
    // An empty result is a null list as well, so the error and not the list decides whether the
    // search failed.
    failed = error != nullptr;
    if (failed)
        logFailure(u"keychain.search_failed", account, error.get(), u"the Secret Service refused the search");
    return ItemList(items);
}

// The one item with these attributes (unlocked ones first), or nothing. `failed` tells a failed
// search from a missing item.
GObjectPtr<SecretItem> findItem(SecretService* connection, const QString& service, const QString& account,
                                bool loadSecret, bool& failed) {
    // Without SECRET_SEARCH_ALL libsecret returns at most one match, and without
    // SECRET_SEARCH_UNLOCK a locked item comes back still locked instead of raising a prompt. The
    // secret is loaded just for callers that read it.
    const ItemList found = searchItems(connection, service, account,
                                       loadSecret ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE, failed);
    if (found.items == nullptr)
        return nullptr;
    // `found` drops its references when this function returns, so the result needs one of its own.
    return GObjectPtr<SecretItem>(static_cast<SecretItem*>(g_object_ref(found.items->data)));
}

} // namespace

std::optional<QByteArray> SecretServiceKeychainBackend::read(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    auto connection = connect(account);
    if (!connection)
        return std::nullopt;
    bool failed = false;
    auto item = findItem(connection.get(), service, account, true, failed);
    // A missing item and a failed search look the same to the caller; the failed one has already
    // been logged by searchItems.
    if (!item)
        return std::nullopt;
    if (secret_item_get_locked(item.get())) {
        logFailure(u"keychain.locked", account, nullptr, u"the keyring is locked");
        return std::nullopt;
    }
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item.get()));
    if (!value) {
        logFailure(u"keychain.read_failed", account, nullptr, u"the item has no readable secret");
        return std::nullopt;
    }
    // The length comes from the value, not from a terminator, so a secret with a zero byte inside
    // survives: 'a', 0, 'b' gives three bytes. They are copied because `value` frees its own on
    // return. An empty secret gives an empty array, not nullopt.
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

KeychainBackend::Status SecretServiceKeychainBackend::update(const QString& service, const QString& account,
                                                             const QByteArray& data) {
    std::lock_guard lock(mutex_);
    auto connection = connect(account);
    if (!connection)
        return Status::Failure;
    bool failed = false;
    auto item = findItem(connection.get(), service, account, false, failed);
    // Must come before the test for a missing item: findItem returns null in both cases, and the
    // other order would report a failed search as ItemNotFound.
    if (failed)
        return Status::Failure;
    if (!item)
        return Status::ItemNotFound;
    if (secret_item_get_locked(item.get())) {
        logFailure(u"keychain.locked", account, nullptr, u"the keyring is locked");
        return Status::Failure;
    }
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(data.constData(), data.size(), "application/octet-stream"));
    GError* rawError = nullptr;
    // Replaces the secret of the existing item and leaves its label and attributes as they are.
    const bool stored = secret_item_set_secret_sync(item.get(), value.get(), nullptr, &rawError);
    ErrorPtr error(rawError);
    if (!stored) {
        logFailure(u"keychain.write_failed", account, error.get(), u"the Secret Service refused the change");
        return Status::Failure;
    }
    return Status::Success;
}

// Does not search first. If the default collection already has an item with these attributes,
// libsecret updates that item instead of creating a second one.
KeychainBackend::Status SecretServiceKeychainBackend::add(const QString& service, const QString& account,
                                                          const QByteArray& data) {
    std::lock_guard lock(mutex_);
    auto connection = connect(account);
    if (!connection)
        return Status::Failure;

    // Storing into a missing or locked collection would make the service ask the user; refuse instead.
    GError* rawError = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        connection.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    ErrorPtr error(rawError);
    // Without a collection behind the default alias the lookup can return null with no error set,
    // so the test is on the collection.
    if (!collection) {
        logFailure(u"keychain.write_failed", account, error.get(),
                   u"the Secret Service has no default keyring");
        return Status::Failure;
    }
    if (secret_collection_get_locked(collection.get())) {
        logFailure(u"keychain.locked", account, nullptr, u"the keyring is locked");
        return Status::Failure;
    }

    auto attributes = attributesFor(service, account);
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(data.constData(), data.size(), "application/octet-stream"));
    // Text for people who browse their keyring; lookups go by the attributes. Service "api" and
    // account "main" give "Corvel (api): main".
    const QByteArray label =
        (QStringLiteral("Corvel (") + service + QStringLiteral("): ") + account).toUtf8();
    // GLib requires the error pointer to be null on entry to a call.
    rawError = nullptr;
    const bool stored =
        secret_service_store_sync(connection.get(), itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.constData(), value.get(), nullptr, &rawError);
    error.reset(rawError);
    if (!stored) {
        logFailure(u"keychain.write_failed", account, error.get(),
                   u"the Secret Service refused the new item");
        return Status::Failure;
    }
    return Status::Success;
}

// The dash fills the account field of the log line, as no item is involved. The answer is a
// snapshot: the keyring can be locked or unlocked right after it, so the other methods check again
// for themselves.
KeychainBackend::Availability SecretServiceKeychainBackend::availability() {
    std::lock_guard lock(mutex_);
    auto connection = connect(u"-");
    if (!connection)
        return Availability::missing;
    GError* rawError = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        connection.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (!collection)
        return Availability::missing;
    return secret_collection_get_locked(collection.get()) ? Availability::locked : Availability::available;
}

void SecretServiceKeychainBackend::remove(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    auto connection = connect(account);
    if (!connection)
        return;
    bool failed = false;
    // Fetches all matches, locked ones included, so duplicates go too. A failed search leaves the
    // list empty and the loop does not run.
    const ItemList found = searchItems(connection.get(), service, account, SECRET_SEARCH_ALL, failed);
    for (GList* node = found.items; node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            logFailure(u"keychain.locked", account, nullptr, u"the keyring is locked; the item stays");
            // One locked or refused item does not keep the rest from being deleted. The caller
            // gets no result; what stayed behind shows in the log.
            continue;
        }
        // Declared inside the loop so that it is null again for each delete.
        GError* deleteError = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &deleteError)) {
            ErrorPtr owned(deleteError);
            logFailure(u"keychain.delete_failed", account, owned.get(),
                       u"the Secret Service refused the delete");
        }
    }
}

} // namespace corvel
