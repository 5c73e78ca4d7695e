/*
 * Account tests get a model built on first use and wired to state they can inspect: notices,
 * cleared caches, remembered defaults and telemetry events. The coordinator, clock, store and
 * service come from the base fixture. Whatever the model copies at construction, such as the app
 * version, must be set before the first call to model().
 */
#pragma once

#include "account/AccountModel.h"
#include "account/AccountStandInFixture.h"
#include "account/RecordingWorkspaceCache.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"

#include <QMap>

namespace corvel::test {

// The account model over the stand-in, with a notice centre, a recording workspace cache, an
// in-memory defaults map for the remembered sign-in method, in-memory user defaults for the app
// language and a telemetry recorder.
class AccountModelFixture : public AccountStandInFixture {
protected:
    struct Event {
        QString name;
        QMap<QString, QString> parameters;
        friend bool operator==(const Event&, const Event&) = default;
    };

    // The model goes first because it reaches the base fixture's coordinator through a pointer
    // that does not keep it alive.
    void TearDown() override {
        model_.reset();
        AccountStandInFixture::TearDown();
    }

    AccountModel& model() {
        if (!model_) {
            // The deleter does nothing, since the base fixture owns the coordinator; this shared
            // pointer only satisfies the constructor. It is made again with the model, so a test
            // that resets both gets a fresh pair.
            coordinatorShared_ =
                std::shared_ptr<SessionCoordinator>(&coordinator(), [](SessionCoordinator*) {});
            LastUsedSignInMethodStore methods(
                [this](const QString& key) -> std::optional<QString> {
                    return defaults_.contains(key) ? std::optional(defaults_.value(key)) : std::nullopt;
                },
                [this](const QString& key, const QString& value) { defaults_.insert(key, value); });
            AccountModel::Environment environment;
            environment.authEmailLanguage = [] { return QStringLiteral("id"); };
            environment.currentAppVersion = appVersion_;
            // Events are recorded in the order sent, which eventNames() keeps, so tests can
            // compare whole sequences.
            environment.telemetry = [this](const QString& name, const QMap<QString, QString>& parameters) {
                events_.append({name, parameters});
            };
            environment.clock = clock_;
            environment.serviceBaseURL = QUrl(QStringLiteral("https://api.corvel.test/v1"));
            environment.defaults = userDefaults_;
            model_ = std::make_unique<AccountModel>(coordinatorShared_, &workspace_, &notices_, methods,
                                                    environment);
        }
        return *model_;
    }

    // Only the service's data changes here; the model learns of it at its next read of the
    // entitlement.
    void setServiceEntitlement(const QJsonObject& entitlement, const QString& email = kEmail) {
        service_->data().accounts[email].entitlement = entitlement;
    }

    // The language the user picks in the app's settings; texts built afterwards follow it.
    void chooseAppLanguage(AppLanguage language) { language.persist(*userDefaults_); }

    QStringList eventNames() const {
        QStringList names;
        for (const Event& event : events_)
            names.append(event.name);
        return names;
    }

    std::optional<AppVersion> appVersion_ = AppVersion::parse(QStringLiteral("1.0"));
    AppNoticeCenter notices_;
    RecordingWorkspaceCache workspace_;
    QMap<QString, QString> defaults_;
    std::shared_ptr<UserDefaults> userDefaults_ = std::make_shared<UserDefaults>();
    QList<Event> events_;
    std::shared_ptr<SessionCoordinator> coordinatorShared_;
    // Declared last, so it is destroyed before the members its callbacks and pointers refer to.
    std::unique_ptr<AccountModel> model_;
};

} // namespace corvel::test
