/*
 * Reduces Qt's application states to active or not active and emits a signal when that changes.
 * The state at construction is the silent starting point, and a step from inactive to hidden emits
 * nothing.
 */
#include "platform/QtApplicationActivitySource.h"

#include <QGuiApplication>

namespace corvel {

QtApplicationActivitySource::QtApplicationActivitySource(QObject* parent)
    : ApplicationActivitySource(parent) {
    active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == active_)
            return;
        active_ = active;
        if (active)
            Q_EMIT becameActive();
        else
            Q_EMIT resignedActive();
    });
}

} // namespace corvel
