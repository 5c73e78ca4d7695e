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

// Every focusable control named, no text cut off, and a picture in both looks.
inline void checkOnboardingScreen(QWidget& root, const QString& name) {
    const CorvelThemePalettes palettes;
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        // Past any fade of a screen that just came.
        spinUntil([] { return false; }, 250);
        EXPECT_THAT(accessibilityFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_THAT(corvel::test::focusIndicatorFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_THAT(clippedTextFaults(root), ::testing::IsEmpty()) << name.toStdString();
        EXPECT_TRUE(Screenshots::save(root, QStringLiteral("onboarding"), name, dark));
    }
    QApplication::setPalette(saved);
}

} // namespace corvel::test
