#pragma once

#include "app/DivuzoRoredarApp.h"
#include "support/InMemoryKeychainBackend.h"
#include "support/RoadApp.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace corvel::test {

// A start of the app over a temporary XDG tree, a keychain in memory (kept across starts, as the
// desktop's is) and a service at `serviceBaseURL` (nothing listens there unless a test starts the
// stand-in). Qt's test folders are off while it exists, so the app's folders follow the tree.
class AppTestPlaces {
public:
    AppTestPlaces() {
        places_.root = root_.path();
        places_.serviceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/v1"));
        places_.serviceOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
        places_.keychainService =
            QStringLiteral("com.corvel.app-test.") + QUuid::createUuid().toString(QUuid::Id128);
        places_.exportXDG();
    }
    ~AppTestPlaces() { QStandardPaths::setTestModeEnabled(true); }
    AppTestPlaces(const AppTestPlaces&) = delete;
    AppTestPlaces& operator=(const AppTestPlaces&) = delete;

    RoadPlaces& road() { return places_; }
    const std::shared_ptr<InMemoryKeychainBackend>& keychain() const { return keychain_; }

    // The app's inputs over these places.
    DivuzoRoredarApp::Inputs inputs() const {
        DivuzoRoredarApp::Inputs inputs;
        inputs.places = places_.appPlaces();
        inputs.keychainBackend = keychain_;
        return inputs;
    }

private:
    QTemporaryDir root_;
    RoadPlaces places_;
    std::shared_ptr<InMemoryKeychainBackend> keychain_ = std::make_shared<InMemoryKeychainBackend>();
};

} // namespace corvel::test
