#pragma once

#include "platform/ExternalURLOpener.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/FocusIndicatorWalk.h"
#include "support/Screenshots.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelThemePalettes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace corvel::test {

// Stands in for the browser and the legal pages' opener of the onboarding screens: keeps what it
// was asked to open.
class OnboardingOpener final : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Follows the service's redirects from `url` as a browser would, until an address that is not the
// web's (the app's callback) or a page that sends nowhere else.
inline QUrl followAsBrowser(QNetworkAccessManager& network, QUrl url) {
    for (int hop = 0;
         hop < 8 && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
         ++hop) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const std::unique_ptr<QNetworkReply> reply(network.get(request));
        if (!spinUntil([&] { return reply->isFinished(); })) {
            return {};
        }
        const QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty()) {
            return url;
        }
        url = url.resolved(QUrl::fromEncoded(location));
    }
    return url;
}

template <class T>
T* onboardingChild(const QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

inline QLineEdit* onboardingField(const QWidget& root, const char* name) {
    CorvelTextField* const field = onboardingChild<CorvelTextField>(root, name);
    return field != nullptr ? field->lineEdit() : nullptr;
}

// Whether every fade shown in `root` has ended. A step or a screen that just came fades in under an
// opacity effect, which goes once the fade is done; one that stays (a banner's) is then fully opaque.
inline bool onboardingFadesEnded(const QWidget& root) {
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        if (child->isVisibleTo(&root)) {
            widgets.append(child);
        }
    }
    for (const QWidget* widget : widgets) {
        const auto* const fade = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (fade != nullptr && fade->isEnabled() && fade->opacity() < 1.0) {
            return false;
        }
    }
    return true;
}

// Every focusable control named, no text cut off, and a picture in both looks.
inline void checkOnboardingScreen(QWidget& root, const QString& name) {
    const CorvelThemePalettes palettes;
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        // What the new look and a screen that just came posted, then past the screen's fade: a control
        // under a fade looks the same focused and not.
        QCoreApplication::processEvents();
        EXPECT_TRUE(spinUntil([&root] { return onboardingFadesEnded(root); })) << name.toStdString();
        EXPECT_THAT(accessibilityFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_THAT(corvel::test::focusIndicatorFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_THAT(clippedTextFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_TRUE(Screenshots::save(root, QStringLiteral("onboarding"), name, dark));
    }
    QApplication::setPalette(saved);
}

} // namespace corvel::test
