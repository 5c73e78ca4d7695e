#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace corvel {

// The org.freedesktop.Application interface that the first instance exports on the session bus, so
// that a later launch (a browser handing over a "corvel://" callback, or the user starting the app
// again) reaches the running process instead of starting a second one.
class FreedesktopApplicationObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Application");
    // The platform-data entry in which a launch passes the compositor's activation token on.
    static inline const QString activationTokenKey = QStringLiteral("activation-token");

    using QObject::QObject;

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);

private:
    void takeActivationToken(const QVariantMap& platformData);

Q_SIGNALS:
    // The activation token a call carried, emitted before the call's own signal; never empty.
    void activationTokenReceived(const QString& token);
    void activationRequested();
    // The valid URLs of one Open call, in the order given; never empty.
    void urlsReceived(const QList<QUrl>& urls);
};

} // namespace corvel
