#pragma once

#include "assistant/NuvraSkillDraft.h"
#include "assistant/StoredNuvraSkill.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"
#include "notes/ReusablePrompt.h"
#include "notes/workspace/WorkspaceCachedSkill.h"
#include "prompts/NuvraSkillWorkspaceMutation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

class UserDefaults;
class WorkspaceStore;
class WorkspaceSyncEngine;

// The user's skills on disk ("nuvra-skills.json"), which of them belong to which account's
// workspace ("nuvra-workspace-skill-ids.json") and each account's last shown workspace skills
// ("nuvra-workspace-skill-presentations.json"), all in the skills file's folder. Every successful
// change is handed to the workspace, one at a time per account, in order. The meeting-notes window
// owns one for its lifetime. Main thread only; the files are small and written synchronously.
class NuvraSkillStore : public QObject {
    Q_OBJECT

public:
    // May throw; gives the skills file's path.
    using LocationProvider = std::function<QString()>;
    using DateProvider = std::function<QDateTime()>;
    // The signed-in account, or nothing.
    using OwnerIDProvider = std::function<std::optional<QString>()>;
    using MutationHandler =
        std::function<QCoro::Task<void>(QString ownerID, NuvraSkillWorkspaceMutation mutation)>;

    // `defaults` (for the app language) is not owned and outlives the store. Reads the three files.
    NuvraSkillStore(const UserDefaults& defaults, LocationProvider location, DateProvider now,
                    OwnerIDProvider ownerID, MutationHandler handler = {}, QObject* parent = nullptr);
    ~NuvraSkillStore() override;

    // "nuvra-skills.json" in the app's data folder. Throws FileError.
    static QString defaultLocation();

    // Shown order: latest update first after loading, switching and reconciling; a new skill first.
    const QList<StoredNuvraSkill>& skills() const { return skills_; }
    // The last failed load or write of the skills file, described for the user.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Skills installed from a template still in the catalog, in order.
    QList<StoredNuvraSkill> visibleSkills() const;
    // The visible skills as prompts, with ids "nuvra-skill-<UPPER-CASE-UUID>".
    QList<ReusablePrompt> prompts() const;
    // Whether any skill, visible or not, was installed from `templateID`.
    bool contains(const QString& templateID) const;

    // Adds a skill from the normalised draft in front of the list. Throws NuvraSkillStoreError; then
    // nothing changes and nothing is handed to the workspace.
    StoredNuvraSkill save(const NuvraSkillDraft& draft);
    // Removes the skill; an unknown id is no error. Throws NuvraSkillStoreError.
    void remove(const QUuid& id);

    // Shows `ownerID`'s workspace skills with the local ones, adopts the local ones into that
    // workspace, synchronises, and brings the list in line with the cached workspace rows. The store
    // and engine are not owned. Throws the first failure; throws CancellationError when the store is
    // destroyed meanwhile.
    QCoro::Task<void> synchronizeWorkspace(QString ownerID, WorkspaceStore* store,
                                           WorkspaceSyncEngine* engine);
    // Puts the shown account's skills aside and shows only skills of no account. Never fails.
    void showLocalOnlySkills();

    const std::optional<QString>& activeWorkspaceOwnerID() const { return activeWorkspaceOwnerID_; }
    QSet<QUuid> managedSkillIDs(const QString& ownerID) const {
        return managedSkillIDsByOwner_.value(ownerID);
    }
    QList<StoredNuvraSkill> workspaceSkills(const QString& ownerID) const {
        return workspaceSkillsByOwner_.value(ownerID);
    }
    // How many changes were handed to `ownerID`'s delivery chain.
    qint64 workspaceMutationGeneration(const QString& ownerID) const {
        return workspaceMutationGenerations_.value(ownerID);
    }

Q_SIGNALS:
    void skillsChanged();
    void errorMessageChanged();
    // The workspace refused a change (its journal could not be written). A saved skill is local
    // again, so the next synchronisation offers it anew.
    void workspaceDeliveryFailed(const QString& ownerID, const QUuid& skillID);

private:
    struct Paths {
        QString skills;
        QString managedIDs;
        QString snapshots;
    };

    Paths paths() const;
    void load();
    void loadManagedSkillIDs();
    void loadWorkspaceSkillSnapshots();
    void commit(const QList<StoredNuvraSkill>& skills);
    void persist(const QList<StoredNuvraSkill>& skills);
    void persistManagedSkillIDs();
    void persistWorkspaceSkillSnapshots();
    void writeDocument(const QString& path, const QJsonDocument& document);
    void recordWorkspaceMutation(const NuvraSkillWorkspaceMutation& mutation, const QUuid& skillID);
    void forgetUndeliveredMutation(const QString& ownerID, const NuvraSkillWorkspaceMutation& mutation,
                                   const QUuid& skillID);
    void activateWorkspace(const QString& ownerID);
    void snapshotActiveWorkspace();
    void reconcileWorkspaceSkills(const QList<WorkspaceCachedSkill>& rows, const QString& ownerID);
    QCoro::Task<void> awaitDeliveryChain(QString ownerID);
    QSet<QUuid> allManagedSkillIDs() const;
    QList<StoredNuvraSkill> skillsIn(const QSet<QUuid>& ids) const;
    void setSkills(QList<StoredNuvraSkill> skills);
    void setErrorMessage(std::optional<QString> message);

    const UserDefaults& defaults_;
    LocationProvider location_;
    DateProvider now_;
    OwnerIDProvider ownerID_;
    MutationHandler handler_;
    QList<StoredNuvraSkill> skills_;
    std::optional<QString> errorMessage_;
    QHash<QString, QSet<QUuid>> managedSkillIDsByOwner_;
    QHash<QString, QList<StoredNuvraSkill>> workspaceSkillsByOwner_;
    std::optional<QString> activeWorkspaceOwnerID_;
    QHash<QString, TaskHandle<void>> workspaceMutationTasks_;
    QHash<QString, qint64> workspaceMutationGenerations_;
    // Files that failed to load: each is moved aside, not overwritten, at its next write.
    QSet<QString> unreadableFiles_;
    CancellationSource lifetime_;
};

} // namespace corvel
