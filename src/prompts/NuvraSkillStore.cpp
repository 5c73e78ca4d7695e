/*
 * Keeps the user's skills in memory and in three JSON files that share a folder: the list shown
 * now, the skill ids each workspace owner manages, and a copy of each owner's skills. A skill in
 * no owner's id set is local and stays in the list when workspaces change. Saving and removing
 * write the list first, then record the change for the current owner and queue its delivery behind
 * that owner's earlier ones. Synchronising waits for those deliveries, adopts local skills, runs
 * the engine and makes the list match the cached rows.
 */
#include "prompts/NuvraSkillStore.h"

#include "api/APIDecodingError.h"
#include "api/APIJSONValue.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/FilePaths.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "prompts/NuvraSkillStoreError.h"
#include "prompts/NuvraSkillTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace corvel {

namespace {

// Whether the file at `path` reads back as exactly `bytes`.
bool holdsBytes(const QString& path, const QByteArray& bytes) {
    // The size is compared before the content, so a file of another length is not read. A missing
    // file fails to open and counts as different.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

constexpr char kSkillsFileName[] = "nuvra-skills.json";
constexpr char kManagedIDsFileName[] = "nuvra-workspace-skill-ids.json";
constexpr char kSnapshotsFileName[] = "nuvra-workspace-skill-presentations.json";

// Skills with equal update times keep the order they had.
void sortByUpdateLatestFirst(QList<StoredNuvraSkill>& skills) {
    std::stable_sort(skills.begin(), skills.end(), [](const StoredNuvraSkill& a, const StoredNuvraSkill& b) {
        return a.updatedAt > b.updatedAt;
    });
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw NuvraSkillStoreError(NuvraSkillStoreError::Code::unreadable, path, file.errorString());
    }
    return file.readAll();
}

// The file's top-level value.
QJsonValue parsedFile(const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path), &error);
    if (error.error != QJsonParseError::NoError) {
        throw NuvraSkillStoreError(NuvraSkillStoreError::Code::undecodable, path, error.errorString());
    }
    // A parsed document is either an array or an object, so what is not an array can be read as an
    // object.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The files keep dates in whole seconds; anything else is not a file this store wrote.
void requireWholeSecondDates(const QJsonValue& element, const QString& path) {
    // Checks only values that are strings; a missing date or one of another type is left to
    // fromJson(). A time ending in 10:00:00Z passes, one ending in 10:00:00.250Z is refused.
    for (const char* key : {"createdAt", "updatedAt"}) {
        const QJsonValue value = element.toObject().value(QLatin1String(key));
        if (value.isString() && !text::parseISO8601(value.toString(), text::FractionalSeconds::Forbidden)) {
            throw APIDecodingError(path + QLatin1Char('.') + QLatin1String(key) +
                                   QStringLiteral(": Expected date string to be ISO8601-formatted."));
        }
    }
}

// One bad element rejects the whole list. `path` only serves the error texts: load() passes an
// empty one, giving "[2].updatedAt", while the snapshots pass the owner's key in front of it.
QList<StoredNuvraSkill> decodedSkills(const QJsonValue& json, const QString& path) {
    if (!json.isArray()) {
        throw APIDecodingError(path + QStringLiteral(": Expected to decode Array but found another value."));
    }
    QList<StoredNuvraSkill> skills;
    const QJsonArray array = json.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        requireWholeSecondDates(array[i], elementPath);
        skills.append(StoredNuvraSkill::fromJson(array[i], elementPath));
    }
    return skills;
}

QJsonArray encodedSkills(const QList<StoredNuvraSkill>& skills) {
    QJsonArray array;
    for (const StoredNuvraSkill& skill : skills) {
        array.append(skill.toJson());
    }
    return array;
}

} // namespace

NuvraSkillStore::NuvraSkillStore(const UserDefaults& defaults, LocationProvider location, DateProvider now,
                                 OwnerIDProvider ownerID, MutationHandler handler, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , location_(std::move(location))
    , now_(std::move(now))
    , ownerID_(std::move(ownerID))
    , handler_(std::move(handler)) {
    // Each loader handles its own failure, so one unreadable file does not keep the others from
    // loading. No workspace is active yet; the list is simply the one last written.
    loadManagedSkillIDs();
    loadWorkspaceSkillSnapshots();
    load();
}

NuvraSkillStore::~NuvraSkillStore() {
    // Deliveries already handed to the workspace finish; queued ones behind them do not start.
    lifetime_.cancel();
}

QString NuvraSkillStore::defaultLocation() {
    return FilePaths::appSupportDirectory() + QLatin1Char('/') + QLatin1String(kSkillsFileName);
}

// Asks the location provider at each call and derives the two other files from the folder of the
// first. A provider's exception becomes a NuvraSkillStoreError, the type commit() and the other
// callers here catch.
NuvraSkillStore::Paths NuvraSkillStore::paths() const {
    QString skills;
    try {
        skills = location_();
    } catch (const std::exception& error) {
        throw NuvraSkillStoreError(NuvraSkillStoreError::Code::locationUnavailable, QString(),
                                   QString::fromUtf8(error.what()));
    }
    const QString folder = QFileInfo(skills).absolutePath();
    return {skills, folder + QLatin1Char('/') + QLatin1String(kManagedIDsFileName),
            folder + QLatin1Char('/') + QLatin1String(kSnapshotsFileName)};
}

void NuvraSkillStore::load() {
    QString path;
    try {
        path = paths().skills;
        if (!QFileInfo::exists(path)) {
            setSkills({});
            setErrorMessage(std::nullopt);
            return;
        }
        QList<StoredNuvraSkill> skills = decodedSkills(parsedFile(path), QString());
        sortByUpdateLatestFirst(skills);
        setSkills(std::move(skills));
        setErrorMessage(std::nullopt);
    } catch (const NuvraSkillStoreError& error) {
        // The list is now empty although the file may not be. The mark makes writeDocument() move
        // the file aside at the next write instead of replacing it with the little that is in
        // memory.
        unreadableFiles_.insert(path);
        setSkills({});
        setErrorMessage(error.localizedDescription(defaults_));
        AppLogger::lifecycle().error(
            LogLine(u"skills.load_failed").field(u"reason", QString::fromUtf8(error.what())));
    } catch (const APIDecodingError& error) {
        unreadableFiles_.insert(path);
        setSkills({});
        setErrorMessage(
            NuvraSkillStoreError(NuvraSkillStoreError::Code::undecodable, path, error.description())
                .localizedDescription(defaults_));
        AppLogger::lifecycle().error(LogLine(u"skills.load_failed").field(u"reason", error.description()));
    }
}

void NuvraSkillStore::loadManagedSkillIDs() {
    QString path;
    try {
        path = paths().managedIDs;
        if (!QFileInfo::exists(path)) {
            return;
        }
        const QJsonValue root = parsedFile(path);
        if (!root.isObject()) {
            throw APIDecodingError(QStringLiteral("Expected to decode Dictionary but found another value."));
        }
        // Filled apart from the member and moved over only when the whole file has decoded, so an
        // invalid id in the last entry does not leave half the owners loaded.
        QHash<QString, QSet<QUuid>> managed;
        const QJsonObject object = root.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isArray()) {
                throw APIDecodingError(it.key() +
                                       QStringLiteral(": Expected to decode Array but found another value."));
            }
            QSet<QUuid>& ids = managed[it.key()];
            for (const QJsonValue& id : it.value().toArray()) {
                const std::optional<QUuid> parsed = text::parseUUID(id.toString());
                if (!parsed) {
                    throw APIDecodingError(
                        it.key() + QStringLiteral(": Attempted to decode UUID from invalid UUID string."));
                }
                ids.insert(*parsed);
            }
        }
        managedSkillIDsByOwner_ = std::move(managed);
    } catch (const std::exception& error) {
        unreadableFiles_.insert(path);
        AppLogger::lifecycle().error(
            LogLine(u"skills.workspace_ids_unreadable").field(u"reason", QString::fromUtf8(error.what())));
    }
}

void NuvraSkillStore::loadWorkspaceSkillSnapshots() {
    QString path;
    try {
        path = paths().snapshots;
        if (!QFileInfo::exists(path)) {
            return;
        }
        const QJsonValue root = parsedFile(path);
        if (!root.isObject()) {
            throw APIDecodingError(QStringLiteral("Expected to decode Dictionary but found another value."));
        }
        QHash<QString, QList<StoredNuvraSkill>> snapshots;
        const QJsonObject object = root.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            snapshots.insert(it.key(), decodedSkills(it.value(), it.key()));
        }
        // Without snapshots the map stays empty, and activateWorkspace() falls back to picking an
        // owner's skills out of the current list by their ids.
        workspaceSkillsByOwner_ = std::move(snapshots);
    } catch (const std::exception& error) {
        unreadableFiles_.insert(path);
        AppLogger::lifecycle().error(LogLine(u"skills.workspace_snapshots_unreadable")
                                         .field(u"reason", QString::fromUtf8(error.what())));
    }
}

// A skill with no source template, or with one the catalog does not list, stays in skills_ and in
// the files but is not shown or offered as a prompt.
QList<StoredNuvraSkill> NuvraSkillStore::visibleSkills() const {
    QSet<QString> templateIDs;
    for (const NuvraSkillTemplate& entry : NuvraSkillTemplate::catalog(defaults_)) {
        templateIDs.insert(entry.id);
    }
    QList<StoredNuvraSkill> visible;
    for (const StoredNuvraSkill& skill : skills_) {
        if (skill.sourceTemplateID && templateIDs.contains(*skill.sourceTemplateID)) {
            visible.append(skill);
        }
    }
    return visible;
}

QList<ReusablePrompt> NuvraSkillStore::prompts() const {
    QList<ReusablePrompt> prompts;
    for (const StoredNuvraSkill& skill : visibleSkills()) {
        ReusablePrompt prompt;
        // The prefix keeps these ids apart from those of the quick actions, such as
        // "live-catch-up".
        prompt.id = QStringLiteral("nuvra-skill-") + skill.workspaceID();
        prompt.title = skill.title;
        prompt.shortTitle = skill.shortTitle;
        prompt.subtitle = skill.subtitle;
        prompt.systemImage = skill.systemImage;
        prompt.prompt = skill.prompt;
        prompt.skillColor = skill.color;
        prompt.latencyPolicy = skill.latencyPolicy;
        prompt.availability = skill.availability;
        prompt.contextScope = skill.contextScope;
        prompt.evidencePolicy = skill.evidencePolicy;
        prompts.append(std::move(prompt));
    }
    return prompts;
}

// Searches the whole list, not just the visible skills. A skill without a source template matches
// no id, not even an empty one.
bool NuvraSkillStore::contains(const QString& templateID) const {
    return std::any_of(skills_.begin(), skills_.end(),
                       [&](const StoredNuvraSkill& skill) { return skill.sourceTemplateID == templateID; });
}

StoredNuvraSkill NuvraSkillStore::save(const NuvraSkillDraft& draft) {
    const NuvraSkillDraft normalized = draft.normalized(defaults_);
    const StoredNuvraSkill skill = StoredNuvraSkill::made(normalized, QUuid::createUuid(), now_());
    // Put in front, the newest skill keeps the list latest first without sorting.
    QList<StoredNuvraSkill> updated{skill};
    updated.append(skills_);
    commit(updated);
    // Comes after commit() for two reasons: a skill that could not be written throws there and is
    // not announced to the workspace, and the owner's snapshot is taken from skills_, which must
    // already hold the new skill.
    recordWorkspaceMutation(NuvraSkillWorkspaceMutation::upsert(skill), skill.id);
    return skill;
}

void NuvraSkillStore::remove(const QUuid& id) {
    const auto matches = [&](const StoredNuvraSkill& skill) { return skill.id == id; };
    if (std::none_of(skills_.begin(), skills_.end(), matches)) {
        return;
    }
    QList<StoredNuvraSkill> remaining = skills_;
    remaining.removeIf(matches);
    commit(remaining);
    // The id goes into the owner's set even though the skill is gone. The snapshot is built from
    // the skills still in the list, so switching workspaces and back does not revive it; the id
    // leaves the set when reconciling finds no row for it.
    recordWorkspaceMutation(NuvraSkillWorkspaceMutation::deletion(id, now_()), id);
}

// Disk first, memory second: if the write fails, the list stays as it was, the message is set and
// the caller gets the exception.
void NuvraSkillStore::commit(const QList<StoredNuvraSkill>& skills) {
    try {
        persist(skills);
    } catch (const NuvraSkillStoreError& error) {
        setErrorMessage(error.localizedDescription(defaults_));
        throw;
    }
    setSkills(skills);
    setErrorMessage(std::nullopt);
}

void NuvraSkillStore::persist(const QList<StoredNuvraSkill>& skills) {
    writeDocument(paths().skills, QJsonDocument(encodedSkills(skills)));
}

// Sorted ids, together with QJsonObject's own ordering of keys, give the same bytes for the same
// content whatever the hash order. writeDocument() relies on that to skip unchanged files.
void NuvraSkillStore::persistManagedSkillIDs() {
    QJsonObject object;
    for (auto it = managedSkillIDsByOwner_.begin(); it != managedSkillIDsByOwner_.end(); ++it) {
        QStringList ids;
        for (const QUuid& id : it.value()) {
            ids.append(text::uuidText(id));
        }
        ids.sort(); // stable files: the order carries no meaning
        object.insert(it.key(), QJsonArray::fromStringList(ids));
    }
    writeDocument(paths().managedIDs, QJsonDocument(object));
}

void NuvraSkillStore::persistWorkspaceSkillSnapshots() {
    QJsonObject object;
    for (auto it = workspaceSkillsByOwner_.begin(); it != workspaceSkillsByOwner_.end(); ++it) {
        object.insert(it.key(), encodedSkills(it.value()));
    }
    writeDocument(paths().snapshots, QJsonDocument(object));
}

void NuvraSkillStore::writeDocument(const QString& path, const QJsonDocument& document) {
    const QByteArray bytes = document.toJson(QJsonDocument::Indented);
    // Every workspace sync writes these files again, mostly unchanged, and each write waits on the
    // main thread until the disk holds it (hundreds of milliseconds on a busy disk): a file that
    // already holds these bytes is left as it is.
    if (!unreadableFiles_.contains(path) && holdsBytes(path, bytes)) {
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw NuvraSkillStoreError(NuvraSkillStoreError::Code::unwritable, folder,
                                   QStringLiteral("cannot create"));
    }
    if (unreadableFiles_.contains(path) && QFileInfo::exists(path)) {
        // A file this version could not read may hold a newer version's skills or another account's
        // identifiers: keep it beside the new one rather than replace it.
        const QString aside =
            path + QStringLiteral(".unreadable-") +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        if (!QFile::rename(path, aside)) {
            throw NuvraSkillStoreError(NuvraSkillStoreError::Code::unwritable, path,
                                       QStringLiteral("cannot move aside"));
        }
        AppLogger::lifecycle().error(
            LogLine(u"skills.unreadable_file_kept").field(u"path", path).field(u"kept_as", aside));
    }
    // Cleared only once the old file is out of the way. If the move throws, the mark stays and the
    // next write tries again; if the write below fails, the old content is already kept under the
    // other name.
    unreadableFiles_.remove(path);
    if (const std::optional<AtomicFileWriter::Failure> failure = AtomicFileWriter::replace(path, bytes)) {
        throw NuvraSkillStoreError(NuvraSkillStoreError::Code::unwritable, path, failure->message);
    }
}

// Does the bookkeeping for the signed-in owner and queues the delivery. Without an owner the skill
// stays local, to be adopted by a later synchronisation. File errors are swallowed because the
// change itself is already committed.
void NuvraSkillStore::recordWorkspaceMutation(const NuvraSkillWorkspaceMutation& mutation,
                                              const QUuid& skillID) {
    const std::optional<QString> owner = ownerID_();
    if (!owner) {
        return;
    }
    managedSkillIDsByOwner_[*owner].insert(skillID);
    try {
        persistManagedSkillIDs();
    } catch (const NuvraSkillStoreError&) {
        // Written again at the next change; the map in memory is current.
    }
    activeWorkspaceOwnerID_ = owner;
    workspaceSkillsByOwner_[*owner] = skillsIn(managedSkillIDsByOwner_.value(*owner));
    try {
        persistWorkspaceSkillSnapshots();
    } catch (const NuvraSkillStoreError&) {
        // As above.
    }
    if (!handler_) {
        return;
    }
    // The owner's latest task is the end of a chain: the new delivery waits for it, so saving a
    // skill and then deleting it arrives in that order. Deliveries of different owners do not wait
    // for each other.
    const TaskHandle<void> previous = workspaceMutationTasks_.value(*owner);
    // Tells awaitDeliveryChain() and synchronizeWorkspace() that a change was recorded while they
    // were suspended.
    workspaceMutationGenerations_[*owner] += 1;
    // Captures copies and a QPointer because the store may be destroyed before the coroutine
    // resumes. The captures live in the lambda object, not in the coroutine frame, so that object
    // has to last until the coroutine ends.
    auto deliver = [previous, handler = handler_, ownerID = *owner, mutation, skillID,
                    self = QPointer<NuvraSkillStore>(this)](CancellationToken token) -> QCoro::Task<void> {
        if (previous.isValid()) {
            co_await previous.result();
        }
        // Checked after the wait, since the destructor may have cancelled meanwhile; a delivery
        // that has not reached its handler then ends without calling it.
        if (token.isCancelled()) {
            co_return;
        }
        bool failed = false;
        try {
            co_await handler(ownerID, mutation);
        } catch (const CancellationError&) {
            co_return;
        } catch (...) {
            failed = true;
        }
        if (failed && self) {
            self->forgetUndeliveredMutation(ownerID, mutation, skillID);
        }
    };
    workspaceMutationTasks_.insert(*owner, TaskHandle<void>::start(std::move(deliver), lifetime_.token()));
}

void NuvraSkillStore::forgetUndeliveredMutation(const QString& ownerID,
                                                const NuvraSkillWorkspaceMutation& mutation,
                                                const QUuid& skillID) {
    // The workspace never heard of the change. A saved skill that stayed the workspace's would be
    // dropped by the next synchronisation as deleted there; as a local skill again, that
    // synchronisation adopts it anew. A deletion that did not arrive brings the skill back at the next
    // synchronisation, which loses nothing.
    if (mutation.kind == NuvraSkillWorkspaceMutation::Kind::Upsert) {
        managedSkillIDsByOwner_[ownerID].remove(skillID);
        try {
            persistManagedSkillIDs();
        } catch (const NuvraSkillStoreError&) {
            // Written again at the next change; the map in memory is current.
        }
        workspaceSkillsByOwner_[ownerID] = skillsIn(managedSkillIDsByOwner_.value(ownerID));
        try {
            persistWorkspaceSkillSnapshots();
        } catch (const NuvraSkillStoreError&) {
            // As above.
        }
    }
    AppLogger::lifecycle().error(
        LogLine(u"skills.workspace_delivery_failed")
            .field(u"skill_id", text::uuidText(skillID))
            .field(u"kind",
                   mutation.kind == NuvraSkillWorkspaceMutation::Kind::Upsert ? u"upsert" : u"delete"));
    // Sent for failed deletions as well as failed saves, though only a save changes the ids and
    // the snapshot above.
    Q_EMIT workspaceDeliveryFailed(ownerID, skillID);
}

// The union over the owners; a skill outside it is local. Activating a workspace and showing local
// skills both separate the two kinds this way.
QSet<QUuid> NuvraSkillStore::allManagedSkillIDs() const {
    QSet<QUuid> all;
    for (const QSet<QUuid>& ids : managedSkillIDsByOwner_) {
        all.unite(ids);
    }
    return all;
}

// Follows the order of skills_, and ids with no skill in the list are passed over.
QList<StoredNuvraSkill> NuvraSkillStore::skillsIn(const QSet<QUuid>& ids) const {
    QList<StoredNuvraSkill> selected;
    for (const StoredNuvraSkill& skill : skills_) {
        if (ids.contains(skill.id)) {
            selected.append(skill);
        }
    }
    return selected;
}

void NuvraSkillStore::activateWorkspace(const QString& ownerID) {
    if (activeWorkspaceOwnerID_ == ownerID) {
        return;
    }
    // Has to run before the list is replaced, because the outgoing owner's skills are taken from
    // skills_. With owner A holding 1 and 2, local skill 9 and a snapshot of 3 for B, activating B
    // shows 3 and 9, while 1 and 2 wait in A's snapshot.
    snapshotActiveWorkspace();
    const QSet<QUuid> managed = allManagedSkillIDs();
    // Asks whether a snapshot exists rather than whether it has entries, so an owner whose
    // snapshot is empty gets an empty list and not the fallback.
    QList<StoredNuvraSkill> list = workspaceSkillsByOwner_.contains(ownerID)
                                       ? workspaceSkillsByOwner_.value(ownerID)
                                       : skillsIn(managedSkillIDsByOwner_.value(ownerID));
    for (const StoredNuvraSkill& skill : skills_) {
        if (!managed.contains(skill.id)) {
            list.append(skill);
        }
    }
    QSet<QUuid> seen;
    // The first copy of an id stays. The owner's skills were put in before the local ones, so the
    // owner's copy wins.
    list.removeIf([&](const StoredNuvraSkill& skill) {
        if (seen.contains(skill.id)) {
            return true;
        }
        seen.insert(skill.id);
        return false;
    });
    sortByUpdateLatestFirst(list);
    commit(list);
    // Set last: if writing the list throws, the previous owner stays active and the next call does
    // not take the early return.
    activeWorkspaceOwnerID_ = ownerID;
}

void NuvraSkillStore::snapshotActiveWorkspace() {
    if (!activeWorkspaceOwnerID_) {
        return;
    }
    workspaceSkillsByOwner_[*activeWorkspaceOwnerID_] =
        skillsIn(managedSkillIDsByOwner_.value(*activeWorkspaceOwnerID_));
    persistWorkspaceSkillSnapshots();
}

void NuvraSkillStore::showLocalOnlySkills() {
    try {
        snapshotActiveWorkspace();
    } catch (const NuvraSkillStoreError&) {
        // The snapshot in memory is current; it is written again at the next change.
    }
    // Follows the snapshot, which needs to know the owner. The owner's skills leave the list below
    // but can be brought back from that snapshot by activateWorkspace().
    activeWorkspaceOwnerID_.reset();
    const QSet<QUuid> managed = allManagedSkillIDs();
    QList<StoredNuvraSkill> local = skills_;
    local.removeIf([&](const StoredNuvraSkill& skill) { return managed.contains(skill.id); });
    try {
        commit(local);
    } catch (const NuvraSkillStoreError&) {
        // commit() has set the error message.
    }
}

// Waits until no delivery was added during the wait. If the generation was 3 and a save makes it 4
// meanwhile, the map holds a newer task and the loop waits for that too. An owner without
// deliveries passes straight through. The id is taken by value because the coroutine outlives the
// call expression.
QCoro::Task<void> NuvraSkillStore::awaitDeliveryChain(QString ownerID) {
    // Guard: the store may be destroyed while a delivery is awaited.
    const QPointer<NuvraSkillStore> self(this);
    while (workspaceMutationTasks_.contains(ownerID)) {
        const qint64 remembered = workspaceMutationGenerations_.value(ownerID);
        const TaskHandle<void> task = workspaceMutationTasks_.value(ownerID);
        co_await task.result();
        if (!self) {
            throw CancellationError();
        }
        if (workspaceMutationGenerations_.value(ownerID) == remembered) {
            break;
        }
    }
}

QCoro::Task<void> NuvraSkillStore::synchronizeWorkspace(QString ownerID, WorkspaceStore* store,
                                                        WorkspaceSyncEngine* engine) {
    // Guards: the store, the cache and the engine are each checked after every suspension.
    const QPointer<NuvraSkillStore> self(this);
    const QPointer<WorkspaceStore> cache(store);
    const QPointer<WorkspaceSyncEngine> sync(engine);
    const auto ensureAlive = [&] {
        if (!self || !cache || !sync) {
            throw CancellationError();
        }
    };
    ensureAlive();
    activateWorkspace(ownerID);
    co_await awaitDeliveryChain(ownerID);
    ensureAlive();

    // Read only after the deliveries have ended: one that failed has taken its skill out of the
    // set, so the skill counts as unadopted here and is queued again.
    QSet<QUuid> owned = managedSkillIDsByOwner_.value(ownerID);
    // A copy, so a skill saved during the suspensions below does not disturb the loop.
    QList<StoredNuvraSkill> unadopted = skills_;
    unadopted.removeIf([&](const StoredNuvraSkill& skill) { return owned.contains(skill.id); });
    for (const StoredNuvraSkill& skill : unadopted) {
        const QString id = skill.workspaceID();
        const APIJSONObject fields{{QStringLiteral("name"), APIJSONValue::string(skill.title)},
                                   {QStringLiteral("prompt"), APIJSONValue::string(skill.prompt)},
                                   {QStringLiteral("color"), APIJSONValue::string(rawValue(skill.color))}};
        co_await cache->enqueueChange(ownerID, APIWorkspaceEntity::skill, id, false, skill.updatedAt, fields);
        ensureAlive();
        co_await cache->enqueueSkillUpsert(ownerID, id, skill.title, skill.prompt, rawValue(skill.color),
                                           skill.updatedAt);
        ensureAlive();
        // Marked after both cache calls went through, and merged into the member only after the
        // loop. If a call throws, the skills remain local and the next synchronisation queues them
        // again.
        owned.insert(skill.id);
    }
    // Skills saved for this owner while the adoption ran are the owner's too.
    managedSkillIDsByOwner_[ownerID].unite(owned);
    // Not caught here: if the ids cannot be written, the synchronisation ends before the engine
    // runs.
    persistManagedSkillIDs();

    co_await sync->sync();
    ensureAlive();

    // A skill saved meanwhile has its cached row only once its delivery ran; reading the rows before
    // that would remove it. Read again when a change was recorded while the rows were read.
    QList<WorkspaceCachedSkill> rows;
    for (;;) {
        co_await awaitDeliveryChain(ownerID);
        ensureAlive();
        const qint64 remembered = workspaceMutationGenerations_.value(ownerID);
        rows = co_await cache->cachedSkills(ownerID);
        ensureAlive();
        if (workspaceMutationGenerations_.value(ownerID) == remembered) {
            break;
        }
    }
    // Nothing suspends between the generation check and this call, so the rows still match the
    // recorded changes.
    reconcileWorkspaceSkills(rows, ownerID);
}

void NuvraSkillStore::reconcileWorkspaceSkills(const QList<WorkspaceCachedSkill>& rows,
                                               const QString& ownerID) {
    // One row per skill: ids that differ only in letter case name the same skill; the latest update
    // wins, then the first in the rows' name order.
    QList<std::pair<QUuid, WorkspaceCachedSkill>> index;
    QHash<QUuid, qsizetype> positions;
    for (const WorkspaceCachedSkill& row : rows) {
        const std::optional<QUuid> id = text::parseUUID(row.id);
        if (!id) {
            continue;
        }
        if (const auto found = positions.constFind(*id); found != positions.constEnd()) {
            if (row.updatedAt > index[*found].second.updatedAt) {
                index[*found].second = row;
            }
            continue;
        }
        positions.insert(*id, index.size());
        index.append({*id, row});
    }

    const QSet<QUuid> owned = managedSkillIDsByOwner_.value(ownerID);
    QList<StoredNuvraSkill> kept = skills_;
    // Drops only skills this owner had and no longer has a row for. With 1 and 2 owned, 3 local
    // and rows for 2 and 4, skill 1 goes, 2 is updated, 3 stays and 4 is added.
    kept.removeIf([&](const StoredNuvraSkill& skill) {
        return owned.contains(skill.id) && !positions.contains(skill.id);
    });
    for (const auto& [id, row] : index) {
        // A row without a color, or with a name not known here, gets Accent.
        const AssistantSkillColor color =
            row.color ? assistantSkillColor(*row.color).value_or(AssistantSkillColor::Accent)
                      : AssistantSkillColor::Accent;
        const auto existing = std::find_if(kept.begin(), kept.end(),
                                           [&](const StoredNuvraSkill& skill) { return skill.id == id; });
        if (existing != kept.end()) {
            // Subtitle, image, source template and the policies are not overwritten, so a skill
            // made from a template stays visible after a synchronisation.
            existing->title = row.name;
            existing->shortTitle = row.name;
            existing->prompt = row.prompt;
            existing->color = color;
            existing->updatedAt = row.updatedAt;
            continue;
        }
        // No source template is set here, while visibleSkills() lists only skills that name one
        // from the catalog. The row's update time also serves as the creation time.
        StoredNuvraSkill added;
        added.id = id;
        added.title = row.name;
        added.shortTitle = row.name;
        added.subtitle =
            LocalizationSupport::localizedString(QStringLiteral("nuvra_skill_synced_subtitle"), defaults_);
        added.systemImage = QStringLiteral("text.bubble");
        added.prompt = row.prompt;
        added.color = color;
        added.createdAt = row.updatedAt;
        added.updatedAt = row.updatedAt;
        kept.append(std::move(added));
    }
    sortByUpdateLatestFirst(kept);
    // Before the owner's maps change: if this write throws, the old id set remains and the next
    // reconciliation compares against it again. The snapshot below also needs skills_ to be the
    // new list.
    commit(kept);

    QSet<QUuid> rowIDs;
    for (const auto& entry : index) {
        rowIDs.insert(entry.first);
    }
    // Replaces the set rather than adding to it, which clears the ids of deleted skills and takes
    // in those of new rows.
    managedSkillIDsByOwner_.insert(ownerID, rowIDs);
    workspaceSkillsByOwner_.insert(ownerID, skillsIn(rowIDs));
    persistManagedSkillIDs();
    persistWorkspaceSkillSnapshots();
}

void NuvraSkillStore::setSkills(QList<StoredNuvraSkill> skills) {
    // An unchanged list emits no signal, so a synchronisation that brings nothing new does not
    // stir the listeners.
    if (skills_ == skills) {
        return;
    }
    skills_ = std::move(skills);
    Q_EMIT skillsChanged();
}

void NuvraSkillStore::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ == message) {
        return;
    }
    errorMessage_ = std::move(message);
    Q_EMIT errorMessageChanged();
}

} // namespace corvel
