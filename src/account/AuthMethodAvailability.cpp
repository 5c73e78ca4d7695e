/*
 * Turns environment variables into two sign-in switches. fromProcessEnvironment copies the process
 * environment into a map; the constructor then looks up one key per provider and hands the text to
 * isEnabled. Both switches default to true, so a missing or unrecognised value leaves the method
 * on and only an explicit off word removes it.
 */
#include "account/AuthMethodAvailability.h"

#include <QProcessEnvironment>

namespace corvel {

namespace {

// Space separators and tabs; line breaks are deliberately not blanks here.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

std::optional<QString> lookup(const AuthMethodAvailability::Environment& environment, const QString& key) {
    const auto it = environment.constFind(key);
    if (it == environment.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace

AuthMethodAvailability::AuthMethodAvailability(const Environment& environment)
    : allowsApple(isEnabled(lookup(environment, QStringLiteral("CORVEL_ENABLE_APPLE_SIGN_IN")), true))
    , allowsGoogle(isEnabled(lookup(environment, QStringLiteral("CORVEL_ENABLE_GOOGLE_SIGN_IN")), true)) {}

AuthMethodAvailability AuthMethodAvailability::fromProcessEnvironment() {
    Environment environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString& key : process.keys())
        environment.insert(key, process.value(key));
    return AuthMethodAvailability(environment);
}

bool AuthMethodAvailability::isEnabled(const std::optional<QString>& value, bool defaultValue) {
    if (!value)
        return defaultValue;
    qsizetype begin = 0;
    qsizetype end = value->size();
    while (begin < end && isBlank(value->at(begin)))
        ++begin;
    while (end > begin && isBlank(value->at(end - 1)))
        --end;
    // mid takes a length, not an end index: for " on\t" the loops stop at begin 1 and end 3,
    // leaving two characters, "on". A value of blanks alone leaves an empty word, which matches
    // neither list and gives the default.
    const QString word = value->mid(begin, end - begin).toLower();
    if (word == u"1" || word == u"true" || word == u"yes" || word == u"on")
        return true;
    if (word == u"0" || word == u"false" || word == u"no" || word == u"off")
        return false;
    return defaultValue;
}

} // namespace corvel
