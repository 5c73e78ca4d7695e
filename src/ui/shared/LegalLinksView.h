#pragma once

#include <QFont>
#include <QList>
#include <QMap>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace corvel {

class ExternalURLOpener;
class UserDefaults;

// The privacy policy and terms of service links side by side: text links with a middle dot between
// them, or compact outlined buttons with an outward arrow. A click resolves the page address at that
// moment (an override variable, else the service's web site) and hands it to the opener. Titles follow
// the app language. Main thread.
class LegalLinksView : public QWidget {
    Q_OBJECT

public:
    // `opener` and `defaults` are not owned; the composition root keeps both alive longer than this.
    LegalLinksView(const QFont& font, bool usesExternalButtons, ExternalURLOpener& opener,
                   const UserDefaults& defaults, QWidget* parent = nullptr);

    static QUrl privacyURL();
    static QUrl termsURL();
    // The site's page at `path`, or the address in the variable `overrideKey` of `environment` when
    // it may be opened outside the app (see ServiceURLPolicy).
    static QUrl legalPageURL(const QString& path, const QString& overrideKey,
                             const QMap<QString, QString>& environment);

    QAbstractButton* privacyLink() const { return privacy_; }
    QAbstractButton* termsLink() const { return terms_; }
    // The middle dot, when the links are text links.
    QLabel* separator() const { return separator_; }

private:
    void retranslate();

    ExternalURLOpener& opener_;
    const UserDefaults& defaults_;
    QAbstractButton* privacy_;
    QLabel* separator_ = nullptr;
    QAbstractButton* terms_;
};

} // namespace corvel
