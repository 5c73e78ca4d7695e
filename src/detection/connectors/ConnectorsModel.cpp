/*
 * Keeps the state of the connectors page in step with the service. An operation copies what it
 * needs out of the model, awaits a token and then a request, and stores any exception instead of
 * letting it escape. Before it writes a result it looks the model up again and compares
 * generations. State changes made by these operations go through small helpers that signal only on
 * a real difference. Destination loads run as separate tasks, kept in a table by connector id so
 * that several callers can wait for one load and `reset`, `disconnect` and the destructor can
 * reach it.
 */
#include "detection/connectors/ConnectorsModel.h"

#include "account/AccountText.h"
#include "account/BrowserCallbackError.h"
#include "account/BrowserCallbackSession.h"
#include "account/ConnectorConnectService.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/AppTelemetry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace corvel {
namespace {

// A std::exception_ptr cannot be inspected directly, so it is rethrown and sorted by the catch
// clauses. The pointer must not be null: rethrowing a null one is undefined behaviour.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BrowserCallbackError& browserError) {
        return browserError.kind() == BrowserCallbackError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// Empty for anything that is not an APIError. An empty optional equals no code, so callers can
// compare the result with a code directly.
std::optional<APIErrorCode> serviceCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.code();
    } catch (...) {
        return std::nullopt;
    }
}

QString typeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Copies the text, which must happen before the buffer is freed below. If demangling fails,
    // the mangled name is used instead.
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled); // NOLINT: the demangler's buffer comes from malloc
    // The last component: "corvel::APIError" reads as "APIError".
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

} // namespace

ConnectorsModel::ConnectorsModel(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                                 ConnectServiceFactory connectService, bool calendarEnabled,
                                 double deliveryPollInterval, int deliveryPollLimit,
                                 const UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , client_(std::move(client))
    , tokenProvider_(std::move(tokenProvider))
    , connectService_(std::move(connectService))
    , calendarEnabled_(calendarEnabled)
    , deliveryPollInterval_(deliveryPollInterval)
    , deliveryPollLimit_(deliveryPollLimit)
    , defaults_(defaults)
    , catalogue_(MeetingConnector::catalogue(defaults)) {
    if (!connectService_) {
        // Captures the member, because the `client` parameter was moved from in the initialiser
        // list and is null by now. The factory shares ownership of the client and does not refer
        // to the model.
        connectService_ = [client = client_] { return std::make_shared<ConnectorConnectService>(client); };
    }
    connectors_ = applyingFeatureAvailability(catalogue_);
}

// The loads hold a QPointer rather than the model itself, so one that resumes after the model is
// gone finds null and stops.
ConnectorsModel::~ConnectorsModel() {
    for (const DestinationLoad& load : std::as_const(destinationLoads_)) {
        load.task.cancel();
    }
}

QList<MeetingConnector> ConnectorsModel::connected() const {
    QList<MeetingConnector> result;
    for (const MeetingConnector& connector : connectors_) {
        if (connector.availability == MeetingConnector::Availability::connected) {
            result.append(connector);
        }
    }
    return result;
}

QCoro::Task<void> ConnectorsModel::refresh(CancellationToken cancellation) {
    const QPointer<ConnectorsModel> self(this);
    // The generation, the provider and the client are copied into the coroutine frame because the
    // model can be destroyed while this is suspended; the calls below then still run on live
    // objects.
    const quint64 generation = generation_;
    const TokenProvider tokenProvider = tokenProvider_;
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    setIsLoading(true);

    QList<APIConnector> rows;
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        rows = co_await client->connectors(token, cancellation);
    } catch (...) {
        // Kept for later, so that success and failure both pass the same checks on the model
        // before anything is written.
        failure = std::current_exception();
    }
    ConnectorsModel* const model = self.data();
    if (model == nullptr) {
        co_return;
    }
    if (model->generation_ == generation) {
        if (!failure) {
            // Starts from the catalogue and not from the current list, so nothing from an earlier
            // refresh carries over into the merged one.
            model->setConnectors(
                model->applyingFeatureAvailability(MeetingConnector::reconciled(model->catalogue_, rows)));
            model->setErrorMessage(std::nullopt);
            // Read after the new list is in place and the feature gate applied, so a gated
            // connector counts as not connected and loses its stored destinations too.
            QSet<QString> connectedIDs;
            for (const MeetingConnector& connector : model->connected()) {
                connectedIDs.insert(connector.id);
            }
            // A separate list of keys, because removeDestinations changes the hash and would
            // invalidate an iteration over it.
            const QList<QString> stored = model->destinations_.keys();
            for (const QString& id : stored) {
                if (!connectedIDs.contains(id)) {
                    model->removeDestinations(id);
                }
            }
        } else if (!cancellation.isCancelled()) {
            // The connectors and destinations of the last successful refresh stay on the page;
            // only the message changes.
            const QString description = model->describe(failure);
            AppLogger::network().error(QStringLiteral("Connector refresh failed: ") + description);
            model->setErrorMessage(description);
        }
    }
    // Outside the generation check on purpose: `reset` does not touch the loading flag, so a
    // refresh it has disowned must still switch it off.
    model->setIsLoading(false);
}

void ConnectorsModel::reset() {
    ++generation_;
    setConnectors(catalogue_);
    if (!destinations_.isEmpty()) {
        destinations_.clear();
        Q_EMIT destinationsChanged();
    }
    if (!deliveries_.isEmpty()) {
        deliveries_.clear();
        Q_EMIT deliveriesChanged();
    }
    // A disowned connect or disconnect returns without clearing its busy mark. Left in place, the
    // mark would turn away later calls for that connector.
    if (!busyConnectorIDs_.isEmpty()) {
        busyConnectorIDs_.clear();
        Q_EMIT busyConnectorIDsChanged();
    }
    setErrorMessage(std::nullopt);
    for (const DestinationLoad& load : std::as_const(destinationLoads_)) {
        load.task.cancel();
    }
    // Waiters in loadDestinations that resume after this find no entry, or one with another
    // serial, and leave the table alone.
    destinationLoads_.clear();
}

// Marks the connector busy, gets a token, runs the browser flow and writes the returned row into
// the list. The mark also covers the destination load that follows. The connector is taken by
// value because a reference could dangle once the coroutine suspends.
QCoro::Task<void> ConnectorsModel::connect(MeetingConnector connector) {
    const QString id = connector.id;
    // No await lies between this check and setBusy below, so on the main thread a second call for
    // the same connector finds the mark and returns.
    if (isGated(id) || busyConnectorIDs_.contains(id)) {
        co_return;
    }
    const QPointer<ConnectorsModel> self(this);
    const quint64 generation = generation_;
    const TokenProvider tokenProvider = tokenProvider_;
    const ConnectServiceFactory connectService = connectService_;
    setBusy(id, true);
    recordTelemetry(AppTelemetryEvent::connectorConnectStarted, id);

    std::optional<APIConnector> row;
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        // The local keeps the service alive while its coroutine is suspended.
        const std::shared_ptr<ConnectorConnectService> service = connectService();
        row = co_await service->connect(id, token);
    } catch (...) {
        failure = std::current_exception();
    }
    ConnectorsModel* const model = self.data();
    if (model == nullptr || model->generation_ != generation) {
        // Signed out meanwhile (or gone): the link is the old account's business, not this page's.
        co_return;
    }
    if (failure) {
        // An abandoned flow skips the log, the message and the failure event, and leaves any
        // earlier message standing. Only the busy mark is cleared.
        if (!isCancellation(failure)) {
            const QString description = model->describe(failure);
            // The log gets a short code or type name from `diagnose`; the page gets the readable
            // text.
            AppLogger::network().error(QStringLiteral("connector.connect_failed id=") + id +
                                       QStringLiteral(" cause=") + diagnose(failure));
            model->setErrorMessage(description);
            recordTelemetry(AppTelemetryEvent::connectorConnectFailed, id);
        }
        model->setBusy(id, false);
        co_return;
    }
    model->apply(*row);
    model->setErrorMessage(std::nullopt);
    // Returns at once unless the row just applied left the connector connected. Forced, so that
    // destinations stored under an earlier link do not count as loaded.
    co_await model->loadDestinations(id, true);
    // Recorded even when the destinations failed to load, since the link itself stands. The
    // function is static and needs no live model; the lookup below is repeated because the load
    // was one more suspension.
    recordTelemetry(AppTelemetryEvent::connectorConnectCompleted, id);
    if (ConnectorsModel* const after = self.data(); after != nullptr && after->generation_ == generation) {
        after->setBusy(id, false);
    }
}

QCoro::Task<void> ConnectorsModel::disconnect(MeetingConnector connector) {
    const QString id = connector.id;
    if (busyConnectorIDs_.contains(id)) {
        co_return;
    }
    const QPointer<ConnectorsModel> self(this);
    const quint64 generation = generation_;
    const TokenProvider tokenProvider = tokenProvider_;
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    // As in `connect`, set without an await after the check above, so the two operations exclude
    // each other for one connector.
    setBusy(id, true);

    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        co_await client->disconnectConnector(id, token);
    } catch (...) {
        failure = std::current_exception();
    }
    ConnectorsModel* const model = self.data();
    if (model == nullptr || model->generation_ != generation) {
        co_return;
    }
    if (failure) {
        const QString description = model->describe(failure);
        AppLogger::network().error(QStringLiteral("Disconnecting ") + id + QStringLiteral(" failed: ") +
                                   description);
        model->setErrorMessage(description);
        model->setBusy(id, false);
        co_return;
    }
    // Shows the connector as unlinked without another refresh. For a gated connector `update`
    // turns this into `comingSoon`.
    model->update(id, [](MeetingConnector& target) {
        target.availability = MeetingConnector::Availability::connectable;
        target.accountLabel.reset();
    });
    model->removeDestinations(id);
    if (const auto load = model->destinationLoads_.constFind(id); load != model->destinationLoads_.cend()) {
        load->task.cancel();
        // With the entry gone, the first load after a new link starts afresh instead of joining
        // this one.
        model->destinationLoads_.remove(id);
    }
    model->setErrorMessage(std::nullopt);
    model->setBusy(id, false);
}

QCoro::Task<void> ConnectorsModel::loadDestinations(QString connectorID, bool force) {
    // The iterator is used only before the first await; afterwards the list may have been
    // replaced.
    const auto connector =
        std::find_if(connectors_.cbegin(), connectors_.cend(),
                     [&connectorID](const MeetingConnector& c) { return c.id == connectorID; });
    if (connector == connectors_.cend() ||
        connector->availability != MeetingConnector::Availability::connected) {
        co_return;
    }
    // The key counts, not the content: a connector whose loaded list is empty is not fetched again
    // unless forced.
    if (!force && destinations_.contains(connectorID)) {
        co_return;
    }
    const QPointer<ConnectorsModel> self(this);
    if (const auto running = destinationLoads_.constFind(connectorID); running != destinationLoads_.cend()) {
        // The handle is copied because the table entry can be removed while this waits. A forced
        // call joins as well and gets the result of the running load.
        const TaskHandle<void> task = running->task;
        try {
            co_await task.result();
        } catch (...) {
            // The load reports its own failures.
        }
        co_return;
    }
    const quint64 serial = ++nextLoadSerial_;
    const quint64 generation = generation_;
    // The lambda is not a coroutine itself. It passes its captures by value to a static coroutine,
    // which keeps them in its own frame, so the load does not depend on the lambda's lifetime or
    // on `this`.
    const TaskHandle<void> task =
        TaskHandle<void>::start([model = self, connectorID, generation](CancellationToken) {
            return runDestinationLoad(model, connectorID, generation);
        });
    // Entered before the await, so that a call arriving while this one is suspended finds the load
    // and joins it.
    destinationLoads_.insert(connectorID, DestinationLoad{serial, task});
    try {
        co_await task.result();
    } catch (...) {
        // As above.
    }
    if (ConnectorsModel* const model = self.data()) {
        // The entry may belong to a later load by now. Say load 1 is running, a disconnect removes
        // its entry and a new link starts load 2: when the waiter of load 1 resumes it sees serial
        // 2 and leaves that entry, so load 2 can still be joined.
        if (const auto entry = model->destinationLoads_.constFind(connectorID);
            entry != model->destinationLoads_.cend() && entry->serial == serial) {
            model->destinationLoads_.remove(connectorID);
        }
    }
}

// Fetches the destinations and stores the outcome in the model. Being static, it reaches the model
// only through the QPointer, which can be null both at the start and after the request.
QCoro::Task<void> ConnectorsModel::runDestinationLoad(QPointer<ConnectorsModel> weakModel,
                                                      QString connectorID, quint64 generation) {
    const ConnectorsModel* const starting = weakModel.data();
    if (starting == nullptr) {
        co_return;
    }
    const TokenProvider tokenProvider = starting->tokenProvider_;
    const std::shared_ptr<const CorvelAPIClient> client = starting->client_;
    QList<APIConnectorDestination> rows;
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        rows = co_await client->connectorDestinations(connectorID, std::nullopt, token);
    } catch (...) {
        failure = std::current_exception();
    }
    ConnectorsModel* const model = weakModel.data();
    if (model == nullptr || model->generation_ != generation) {
        co_return;
    }
    if (!failure) {
        QList<ConnectorDestination> destinations;
        destinations.reserve(rows.size());
        for (const APIConnectorDestination& row : rows) {
            destinations.append(ConnectorDestination::from(row));
        }
        // Replaces any earlier list, and stores an empty result too, which marks the connector as
        // loaded.
        model->destinations_.insert(connectorID, destinations);
        Q_EMIT model->destinationsChanged();
        co_return;
    }
    const QString description = model->describe(failure);
    // The link needs a new sign-in, so the connector stops being `connected` and its destinations
    // go; loadDestinations then ignores it until it is connected again. Other failures keep the
    // stored destinations and are logged.
    if (serviceCode(failure) == APIErrorCode::connectorReauthRequired) {
        model->update(connectorID, [](MeetingConnector& target) {
            target.availability = MeetingConnector::Availability::needsReauth;
        });
        model->removeDestinations(connectorID);
    } else {
        AppLogger::network().error(QStringLiteral("Loading ") + connectorID +
                                   QStringLiteral(" destinations failed: ") + description);
    }
    model->setErrorMessage(description);
}

// The first matching catch clause wins, so the specific types stand before std::exception. A state
// mismatch, for instance, gives "callback_state_mismatch".
QString ConnectorsModel::diagnose(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BrowserCallbackError& browserError) {
        switch (browserError.kind()) {
        case BrowserCallbackError::Kind::cancelled:
            return QStringLiteral("callback_cancelled");
        case BrowserCallbackError::Kind::stateMismatch:
            return QStringLiteral("callback_state_mismatch");
        case BrowserCallbackError::Kind::missingState:
            return QStringLiteral("callback_missing_state");
        case BrowserCallbackError::Kind::missingCode:
            return QStringLiteral("callback_missing_code");
        case BrowserCallbackError::Kind::failed:
            return QStringLiteral("callback_failed(") + browserError.diagnostic() + QStringLiteral(")");
        }
        // Reached only by a value outside the listed kinds. The switch has no default, which lets
        // the compiler warn when a new kind is not handled.
        return QStringLiteral("callback_failed");
    } catch (const APIError& apiError) {
        if (const std::optional<APIErrorCode> code = apiError.code()) {
            return QStringLiteral("api_") + apiErrorCodeRawValue(*code);
        }
        return typeName(typeid(apiError));
    } catch (const std::exception& other) {
        // For a polymorphic type, typeid of a reference names the object actually thrown: a
        // std::runtime_error logs as "runtime_error", not "exception".
        return typeName(typeid(other));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Works on its own copy and overrides what the service reported: a gated connector reads as coming
// soon, without an account label, even if the account has it linked.
QList<MeetingConnector>
ConnectorsModel::applyingFeatureAvailability(QList<MeetingConnector> connectors) const {
    for (MeetingConnector& connector : connectors) {
        if (isGated(connector.id)) {
            connector.availability = MeetingConnector::Availability::comingSoon;
            connector.accountLabel.reset();
        }
    }
    return connectors;
}

void ConnectorsModel::update(const QString& id, const std::function<void(MeetingConnector&)>& change) {
    // A copy is edited so that setConnectors can compare it with the current list. Changed in
    // place, the two would be equal and no signal would go out.
    QList<MeetingConnector> updated = connectors_;
    const auto it = std::find_if(updated.begin(), updated.end(),
                                 [&id](const MeetingConnector& connector) { return connector.id == id; });
    if (it == updated.end()) {
        return;
    }
    change(*it);
    // After the change, so that no caller can lift the gate through it.
    if (isGated(id)) {
        it->availability = MeetingConnector::Availability::comingSoon;
        it->accountLabel.reset();
    }
    setConnectors(std::move(updated));
}

// A row whose id is not in the list changes nothing.
void ConnectorsModel::apply(const APIConnector& row) {
    update(row.id, [&row](MeetingConnector& target) {
        target.availability = MeetingConnector::availabilityOf(row);
        target.accountLabel = row.accountLabel;
    });
}

bool ConnectorsModel::isGated(const QString& id) const {
    return !calendarEnabled_ && id == MeetingConnector::kGoogleCalendarID;
}

void ConnectorsModel::setConnectors(QList<MeetingConnector> connectors) {
    if (connectors_ == connectors) {
        return;
    }
    // Stored before the signal, so that slots already read the new list. The setters below keep
    // the same order.
    connectors_ = std::move(connectors);
    Q_EMIT connectorsChanged();
}

void ConnectorsModel::setIsLoading(bool isLoading) {
    if (isLoading_ == isLoading) {
        return;
    }
    isLoading_ = isLoading;
    Q_EMIT isLoadingChanged();
}

void ConnectorsModel::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ == message) {
        return;
    }
    errorMessage_ = std::move(message);
    Q_EMIT errorMessageChanged();
}

void ConnectorsModel::setBusy(const QString& id, bool busy) {
    // Equal means the set already says so, and no signal is sent.
    if (busyConnectorIDs_.contains(id) == busy) {
        return;
    }
    if (busy) {
        busyConnectorIDs_.insert(id);
    } else {
        busyConnectorIDs_.remove(id);
    }
    Q_EMIT busyConnectorIDsChanged();
}

void ConnectorsModel::removeDestinations(const QString& id) {
    // The hash returns how many entries it removed, so an id with nothing stored stays silent.
    if (destinations_.remove(id) > 0) {
        Q_EMIT destinationsChanged();
    }
}

QString ConnectorsModel::describe(const std::exception_ptr& error) const {
    return AccountText::errorDescription(error, defaults_);
}

// Ids other than the Google Calendar one are reported as "other", so the attribute takes just two
// values.
void ConnectorsModel::recordTelemetry(AppTelemetryEvent event, const QString& connectorID) {
    AppTelemetry::shared().record(
        event, {{QStringLiteral("connector"), connectorID == MeetingConnector::kGoogleCalendarID
                                                  ? QStringLiteral("google_calendar")
                                                  : QStringLiteral("other")}});
}

} // namespace corvel
