#pragma once

#include "WorkspaceStoreFixture.h"

#include "api/APIError.h"
#include "api/LiveCorvelAPIClient.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

namespace corvel::test {

// The workspace store, the stand-in service with its per-account workspace over HTTP, a live client
// and a sync engine whose owner is whoever `signedInOwner_` names (nobody when empty).
class WorkspaceSyncFixture : public WorkspaceStoreFixture {
protected:
    void SetUp() override {
        WorkspaceStoreFixture::SetUp();
        service_ = std::make_unique<standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        workspace_.install(*service_);
        network_ = std::make_unique<QNetworkAccessManager>();
        // The client is built from the address the service reports, so this has to come after
        // `listen()`.
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
        standin::StandInData::Account other;
        other.userID = kOtherOwner;
        other.email = QStringLiteral("other@corvel.test");
        other.password = QStringLiteral("pw");
        service_->data().accounts.insert(other.email, other);
        tokens_.insert(kOwner, issueToken(QStringLiteral("demo@corvel.test")));
        tokens_.insert(kOtherOwner, issueToken(other.email));
    }

    void TearDown() override {
        engine_.reset();
        repository_.reset();
        // The condition never holds, so this runs the event loop for the full 20 ms and lets work
        // left by the engine and repository end before the base fixture takes the store down.
        spinUntil([] { return false; }, 20);
        WorkspaceStoreFixture::TearDown();
    }

    QString issueToken(const QString& email) {
        return service_->data()
            .issueSession(email)
            .value(QStringLiteral("session"))
            .toObject()
            .value(QStringLiteral("access_token"))
            .toString();
    }

    WorkspaceSyncEngine::StringProvider ownerProvider() {
        return [this]() -> QCoro::Task<QString> {
            // Read at each call, not when the provider is made. The throw happens inside a
            // coroutine, so it reaches whoever awaits the task.
            const QString owner = signedInOwner_;
            if (owner.isEmpty())
                throw APIError::notAuthenticated();
            co_return owner;
        };
    }
    WorkspaceSyncEngine::StringProvider tokenProvider() {
        return [this]() -> QCoro::Task<QString> {
            // A missing entry gives an empty string, so an empty owner and an owner without a
            // token both end as not authenticated.
            const QString token = tokens_.value(signedInOwner_);
            if (token.isEmpty())
                throw APIError::notAuthenticated();
            co_return token;
        };
    }

    WorkspaceSyncEngine& engine() {
        // `&store()` is taken only once, here. After a test resets `store_`, an engine kept from
        // before would still point at the old one.
        if (!engine_)
            engine_ =
                std::make_unique<WorkspaceSyncEngine>(client_, &store(), tokenProvider(), ownerProvider());
        return *engine_;
    }
    WorkspaceNotesRepository& repository() {
        if (!repository_)
            repository_ = std::make_unique<WorkspaceNotesRepository>(client_, &store(), tokenProvider(),
                                                                     ownerProvider());
        return *repository_;
    }

    // A note as the service lists it, edited on another device at `updatedAt`.
    void serviceNote(const QString& id, const QString& title, const QDateTime& updatedAt,
                     const QString& owner = kOwner) {
        workspace_.editFromAnotherDevice(
            owner, QStringLiteral("note"), id,
            QJsonObject{{QStringLiteral("title"), title},
                        {QStringLiteral("started_at"), QStringLiteral("2026-01-01T08:00:00Z")},
                        {QStringLiteral("duration_seconds"), 600},
                        {QStringLiteral("has_summary"), true}},
            updatedAt);
    }

    int pushes() const {
        // Counts the requests recorded so far, so a test interested in one step compares with an
        // earlier reading.
        return static_cast<int>(service_->requestsTo("POST", QStringLiteral("/v1/sync")).size());
    }
    int pulls() const {
        return static_cast<int>(service_->requestsTo("GET", QStringLiteral("/v1/sync")).size());
    }

    QString signedInOwner_ = kOwner;
    QMap<QString, QString> tokens_;
    // Members are destroyed in reverse order: engine and repository go before the client they
    // share, and the client before the network manager it was given as a raw pointer.
    std::unique_ptr<standin::StandInService> service_;
    standin::StandInWorkspace workspace_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    std::unique_ptr<WorkspaceSyncEngine> engine_;
    std::unique_ptr<WorkspaceNotesRepository> repository_;
};

} // namespace corvel::test
