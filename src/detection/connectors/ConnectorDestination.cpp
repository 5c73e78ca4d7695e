/*
 * Turns the service's destination rows into the app's own values, keeping id and name as they
 * come; a kind text not listed here still yields a usable destination, as `other`.
 */
#include "detection/connectors/ConnectorDestination.h"

namespace corvel {

ConnectorDestination::Kind ConnectorDestination::kindOf(const QString& serviceKind) {
    if (serviceKind == u"channel") {
        return Kind::channel;
    }
    if (serviceKind == u"person") {
        return Kind::person;
    }
    if (serviceKind == u"page") {
        return Kind::page;
    }
    if (serviceKind == u"project") {
        return Kind::project;
    }
    return Kind::other;
}

ConnectorDestination ConnectorDestination::from(const APIConnectorDestination& destination) {
    return {destination.id, destination.name, kindOf(destination.kind)};
}

} // namespace corvel
