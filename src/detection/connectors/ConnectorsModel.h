#pragma once

#include "detection/connectors/ConnectorDestination.h"
#include "detection/connectors/DeliveryProgress.h"
#include "detection/connectors/MeetingConnector.h"
#include "foundation/AppTelemetryEvent.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class ConnectorConnectService;
class CorvelAPIClient;
class UserDefaults;

// The connectors settings page: the catalogue merged with the account's links, each linked
// connector's destinations, the connectors with a connect or disconnect running, and the last
// error. One instance for the life of the app. Main thread only.
//
// Operations never throw: failures end in `errorMessage` and the "Network" log. Signing out
// (`reset`) starts a new generation: an operation begun before it drops its result and its error
// when it ends (it still ends its loading flag), so a signed-out page never shows the previous
// account's links. Member coroutines hold a QPointer to the model and check it after every await.
class ConnectorsModel : public QObject {
    Q_OBJECT

public:
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using ConnectServiceFactory = std::function<std::shared_ptr<ConnectorConnectService>()>;

    // Not owned: the composition root keeps the defaults (language of the texts) alive longer than
    // this model. `connectService` absent: each connect makes a new service on `client` with a new
    // browser session. The poll interval and limit are kept for deliveries; nothing reads them yet.
    ConnectorsModel(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                    ConnectServiceFactory connectService, bool calendarEnabled, double deliveryPollInterval,
                    int deliveryPollLimit, const UserDefaults& defaults, QObject* parent = nullptr);
    ~ConnectorsModel() override;

    const QList<MeetingConnector>& connectors() const { return connectors_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const QHash<QString, QList<ConnectorDestination>>& destinations() const { return destinations_; }
    const QSet<QString>& busyConnectorIDs() const { return busyConnectorIDs_; }
    const QHash<QString, DeliveryProgress>& deliveries() const { return deliveries_; }
    double deliveryPollInterval() const { return deliveryPollInterval_; }
    int deliveryPollLimit() const { return deliveryPollLimit_; }
    // The connectors whose availability is `connected`, in order.
    QList<MeetingConnector> connected() const;

    // Reloads the account's links. A failure after `cancellation` fired only ends the loading.
    QCoro::Task<void> refresh(CancellationToken cancellation = {});
    // Back to the signed-out page: the catalogue, nothing loaded, no error; destination loads are
    // cancelled and every operation still running is disowned.
    void reset();
    // Links the connector through the browser, then loads its destinations. Abandoning the browser
    // flow is no error.
    QCoro::Task<void> connect(MeetingConnector connector);
    QCoro::Task<void> disconnect(MeetingConnector connector);
    // Loads a connected connector's destinations once (again when forced); a load already running
    // for it is joined, never doubled.
    QCoro::Task<void> loadDestinations(QString connectorID, bool force);

    // The short cause of a connect failure for the log.
    static QString diagnose(const std::exception_ptr& error);

Q_SIGNALS:
    void connectorsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void destinationsChanged();
    void busyConnectorIDsChanged();
    void deliveriesChanged();

private:
    struct DestinationLoad {
        quint64 serial = 0;
        TaskHandle<void> task;
    };

    QList<MeetingConnector> applyingFeatureAvailability(QList<MeetingConnector> connectors) const;
    // Changes the first connector of `id`, then applies the feature gate to it.
    void update(const QString& id, const std::function<void(MeetingConnector&)>& change);
    void apply(const APIConnector& row);
    bool isGated(const QString& id) const;
    static QCoro::Task<void> runDestinationLoad(QPointer<ConnectorsModel> weakModel, QString connectorID,
                                                quint64 generation);
    void setConnectors(QList<MeetingConnector> connectors);
    void setIsLoading(bool isLoading);
    void setErrorMessage(std::optional<QString> message);
    void setBusy(const QString& id, bool busy);
    void removeDestinations(const QString& id);
    QString describe(const std::exception_ptr& error) const;
    static void recordTelemetry(AppTelemetryEvent event, const QString& connectorID);

    std::shared_ptr<const CorvelAPIClient> client_;
    TokenProvider tokenProvider_;
    ConnectServiceFactory connectService_;
    bool calendarEnabled_;
    double deliveryPollInterval_;
    int deliveryPollLimit_;
    const UserDefaults& defaults_;
    // Built once, at construction.
    QList<MeetingConnector> catalogue_;

    QList<MeetingConnector> connectors_;
    bool isLoading_ = false;
    std::optional<QString> errorMessage_;
    QHash<QString, QList<ConnectorDestination>> destinations_;
    QSet<QString> busyConnectorIDs_;
    QHash<QString, DeliveryProgress> deliveries_;
    QHash<QString, DestinationLoad> destinationLoads_;
    quint64 nextLoadSerial_ = 0;
    // Advanced by `reset`; an operation applies its outcome only in the generation it began in.
    quint64 generation_ = 0;
};

} // namespace corvel
