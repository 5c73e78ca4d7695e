#include "standin/StandInEndpoints.h"

#include "standin/StandInService.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <optional>

namespace corvel::standin {

namespace {

using Match = QRegularExpressionMatch;

// Decodes a path part after the pattern has matched, so an encoded slash in an id, as in a%2Fb,
// comes out as a/b without splitting the path. Groups count from 1; group 0 is the whole match.
QString captured(const Match& match, int index) {
    return QUrl::fromPercentEncoding(match.captured(index).toUtf8());
}

// The signed-in account's e-mail, or a 401 answer and none.
std::optional<QString> authorize(StandInData& data, const StandInRequest& request,
                                 StandInResponder& responder) {
    const std::optional<QString> token = request.bearerToken();
    const std::optional<QString> email = token ? data.emailForAccessToken(*token) : std::nullopt;
    // A missing token and an unknown one end in the same 401. A caller that gets no e-mail must
    // return without answering, because the responder has been used.
    if (!email) {
        responder.respondError(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again"));
    }
    return email;
}

// Routes for a signed-in caller: a request without a live access token is answered 401 and never
// reaches `handler`.
void addSignedInRoute(StandInService& service, const QByteArray& method, const QString& pathPattern,
                      StandInService::Handler handler) {
    StandInData& data = service.data();
    service.addRoute(method, pathPattern,
                     [&data, handler = std::move(handler)](const StandInRequest& request, const Match& match,
                                                           StandInResponder responder) {
                         // authorize() borrows the responder to send a refusal, and only on
                         // success is it moved on to handler, so a request gets one answer.
                         if (authorize(data, request, responder)) {
                             handler(request, match, std::move(responder));
                         }
                     });
}

// A missing key or a value that is not a string gives an empty string, so the callers' isEmpty()
// checks cover both.
QString text(const QJsonObject& body, const QString& key) {
    return body.value(key).toString();
}

// Called with the device object of a sign-in, which may be absent: an empty object has no id and
// is ignored. A known id is not added again, so signing in twice from one device leaves one entry.
void recordDevice(StandInData& data, const QJsonObject& device) {
    const QString id = device.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        return;
    }
    for (QJsonObject& known : data.devices) {
        if (known.value(QStringLiteral("id")).toString() == id) {
            // Just the time moves; the name and created_at of the first sign-in stay.
            known.insert(QStringLiteral("last_seen_at"), StandInData::now());
            return;
        }
    }
    QJsonObject entry = device;
    // These three fields are set over whatever the client sent under the same names.
    entry.insert(QStringLiteral("revoked"), false);
    entry.insert(QStringLiteral("created_at"), StandInData::now());
    entry.insert(QStringLiteral("last_seen_at"), StandInData::now());
    data.devices.append(entry);
}

// The e-mail a single-use token stands for, which is used up by this; none for an unknown token.
std::optional<QString> takeToken(QMap<QString, QString>& tokens, const QString& token) {
    const auto it = tokens.constFind(token);
    if (it == tokens.constEnd()) {
        return std::nullopt;
    }
    // Copied before the removal, which destroys the entry the iterator points to.
    const QString email = it.value();
    tokens.remove(token);
    return email;
}

// A provider sign-in: it lands on the first account, since the stand-in has no provider of its own.
StandInService::Handler providerExchange(StandInData& data, bool echoState) {
    // echoState is captured by value, because the parameter is gone by the time a request comes.
    return [&data, echoState](const StandInRequest& request, const Match&, StandInResponder responder) {
        const QJsonObject body = request.jsonObject();
        // firstKey() below needs a filled map, so having no accounts is refused here together with
        // a missing code.
        if (text(body, QStringLiteral("code")).isEmpty() || data.accounts.isEmpty()) {
            responder.respondError(400, QStringLiteral("provider_error"),
                                   QStringLiteral("The provider refused the code"));
            return;
        }
        recordDevice(data, body.value(QStringLiteral("device")).toObject());
        // QMap keeps its keys sorted, so the first account is the one whose e-mail sorts lowest,
        // not the oldest. A registered account that sorts before the demo one takes its place
        // here.
        QJsonObject session = data.issueSession(data.accounts.firstKey());
        if (echoState) {
            // Copied as the JSON value it was; a request without a state gets none back.
            session.insert(QStringLiteral("state"), body.value(QStringLiteral("state")));
        }
        responder.respondJson(200, session);
    };
}

// The JSON must stay on one line, since a line break would end the data field; compact output adds
// none and escapes those inside strings. The empty line at the end tells the client that the event
// is complete.
QByteArray sseEvent(const QByteArray& name, const QJsonObject& data) {
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

void StandInEndpoints::install(StandInService& service) {
    installAccounts(service);
    installDevicesAndConnectors(service);
    installNotes(service);
    installRecordings(service);
    installSync(service);
    installAssistant(service);
}

// Registration, verification and login form one path: register stores an unverified account and a
// token, verify uses up the token and opens a session, and login answers 403 until then. Refresh
// trades a refresh token for a new pair.
void StandInEndpoints::installAccounts(StandInService& service) {
    StandInData& data = service.data();

    service.addRoute("POST", QStringLiteral("/v1/auth/register"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         const QJsonObject body = request.jsonObject();
                         const QString email = text(body, QStringLiteral("email"));
                         if (email.isEmpty() || text(body, QStringLiteral("password")).isEmpty()) {
                             responder.respondError(400, QStringLiteral("invalid_request"),
                                                    QStringLiteral("E-mail and password are required"));
                             return;
                         }
                         // Without this check the insert below would replace the existing account.
                         // The comparison is exact, so two spellings of an e-mail that differ in
                         // case are two accounts.
                         if (data.accounts.contains(email)) {
                             responder.respondError(409, QStringLiteral("conflict"),
                                                    QStringLiteral("An account with this e-mail exists"));
                             return;
                         }
                         StandInData::Account account;
                         // Numbered by the accounts held: beside the seeded one the first
                         // registration gets user-2, and its organization org-user-2.
                         account.userID = QStringLiteral("user-") + QString::number(data.accounts.size() + 1);
                         account.email = email;
                         account.password = text(body, QStringLiteral("password"));
                         // Overrides the default of true, which would let the account log in
                         // without verification.
                         account.emailVerified = false;
                         account.createdAt = StandInData::now();
                         account.organization = QJsonObject{
                             {QStringLiteral("id"), QString(QStringLiteral("org-") + account.userID)},
                             {QStringLiteral("name"), email}};
                         account.entitlement = StandInData::defaultEntitlement();
                         data.accounts.insert(email, account);
                         // Made from the e-mail alone, so a test can work the token out without
                         // the mail hook.
                         const QString token = QStringLiteral("verify-") + email;
                         data.verificationTokens.insert(token, email);
                         // The token is stored before the hook runs, so the hook can already use
                         // it. The 201 goes out after the hook returns.
                         if (data.verificationMailed) {
                             QUrl link(data.origin.toString() + QStringLiteral("/verify"));
                             QUrlQuery query;
                             query.addQueryItem(QStringLiteral("token"), token);
                             link.setQuery(query);
                             data.verificationMailed(email, link);
                         }
                         // Registration opens no session; the client gets its first one from the
                         // verify route.
                         responder.respond(201, "{}");
                     });

    service.addRoute("POST", QStringLiteral("/v1/auth/verify"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         // The token is gone after this, so using the link a second time answers
                         // 400.
                         const std::optional<QString> email = takeToken(
                             data.verificationTokens, text(request.jsonObject(), QStringLiteral("token")));
                         if (!email) {
                             responder.respondError(400, QStringLiteral("invalid_request"),
                                                    QStringLiteral("This link has expired"));
                             return;
                         }
                         // Set before the session is issued, because the user object in the answer
                         // is built from the stored account and would otherwise report
                         // email_verified as false.
                         data.accounts[*email].emailVerified = true;
                         responder.respondJson(200, data.issueSession(*email));
                     });

    service.addRoute("POST", QStringLiteral("/v1/auth/login"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         const QJsonObject body = request.jsonObject();
                         const QString email = text(body, QStringLiteral("email"));
                         const auto it = data.accounts.constFind(email);
                         // An unknown e-mail and a wrong password share one answer. The password
                         // comes before the verified flag, so the 403 below reaches just a caller
                         // who gave the right one.
                         if (it == data.accounts.constEnd() ||
                             it->password != text(body, QStringLiteral("password"))) {
                             responder.respondError(401, QStringLiteral("unauthorized"),
                                                    QStringLiteral("Wrong e-mail or password"));
                             return;
                         }
                         if (!it->emailVerified) {
                             responder.respondError(403, QStringLiteral("verification_required"),
                                                    QStringLiteral("Confirm your e-mail first"));
                             return;
                         }
                         // Recorded after the checks, so a refused login leaves no device entry.
                         recordDevice(data, body.value(QStringLiteral("device")).toObject());
                         responder.respondJson(200, data.issueSession(email));
                     });

    // The browser starts a provider sign-in here and is sent on to the provider's page, which
    // returns it to the app's redirect address with a code and the state.
    service.addRoute("GET", QStringLiteral("/v1/auth/oauth/([^/]+)/start"),
                     [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
                         // Passes state and redirect_uri on to the /oauth/ page of
                         // installDevicesAndConnectors(), which returns the browser to
                         // redirect_uri with a code. That code is then traded in at an exchange
                         // route.
                         const QUrlQuery query = request.queryItems();
                         // The provider's name is taken as matched, without captured(), because it
                         // becomes part of a URL again and has to keep its encoding.
                         QUrl location(data.origin.toString() + QStringLiteral("/oauth/") +
                                       match.captured(1) + QStringLiteral("/authorize"));
                         QUrlQuery forward;
                         forward.addQueryItem(QStringLiteral("state"),
                                              query.queryItemValue(QStringLiteral("state")));
                         forward.addQueryItem(QStringLiteral("redirect_uri"),
                                              query.queryItemValue(QStringLiteral("redirect_uri")));
                         location.setQuery(forward);
                         responder.respond(302, QByteArray(), {{"Location", location.toEncoded()}});
                     });
    // Any code that is not empty is accepted; the provider's page hands out standin-code.
    service.addRoute("POST", QStringLiteral("/v1/auth/oauth/exchange"), providerExchange(data, false));
    // The Apple web flow echoes the state it was given, for the app to check.
    service.addRoute("POST", QStringLiteral("/v1/auth/oauth/apple/exchange"), providerExchange(data, true));

    service.addRoute("POST", QStringLiteral("/v1/auth/refresh"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         // A refresh token works once: the answer carries a new pair, and
                         // repeating the request with the old token gets 401.
                         const std::optional<QString> email = takeToken(
                             data.refreshTokens, text(request.jsonObject(), QStringLiteral("refresh_token")));
                         if (!email) {
                             responder.respondError(401, QStringLiteral("unauthorized"),
                                                    QStringLiteral("The session has ended"));
                             return;
                         }
                         responder.respondJson(200, data.issueSession(*email));
                     });

    service.addRoute("POST", QStringLiteral("/v1/auth/logout"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         // Removing an unknown token does nothing, so logging out twice answers
                         // 204 both times.
                         data.refreshTokens.remove(
                             text(request.jsonObject(), QStringLiteral("refresh_token")));
                         responder.respond(204, QByteArray());
                     });

    service.addRoute("POST", QStringLiteral("/v1/auth/password/forgot"),
                     [](const StandInRequest&, const Match&, StandInResponder responder) {
                         // The answer does not depend on the request, and nothing is mailed or
                         // stored.
                         responder.respond(202, QByteArray());
                     });

    service.addRoute("GET", QStringLiteral("/v1/me"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         // Calls authorize() itself instead of using addSignedInRoute(), because
                         // the handler needs the e-mail and that wrapper does not pass it on.
                         const std::optional<QString> email = authorize(data, request, responder);
                         if (!email) {
                             return;
                         }
                         // operator[] adds an empty account for an e-mail that is not there, so a
                         // test that removes an account should remove its tokens too.
                         const StandInData::Account& account = data.accounts[*email];
                         responder.respondJson(
                             200, QJsonObject{{QStringLiteral("user"), data.userJson(account)},
                                              {QStringLiteral("organization"), account.organization},
                                              {QStringLiteral("entitlement"), account.entitlement}});
                     });

    service.addRoute("GET", QStringLiteral("/v1/entitlement"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         if (const std::optional<QString> email = authorize(data, request, responder)) {
                             responder.respondJson(200, data.accounts[*email].entitlement);
                         }
                     });
}

// Connecting runs in three steps: start redirects to the provider's page, that page redirects back
// with a code and the state, and complete takes the code and marks the connector. Entries are
// changed in place, so a later listing shows the result.
void StandInEndpoints::installDevicesAndConnectors(StandInService& service) {
    StandInData& data = service.data();

    addSignedInRoute(service, "GET", QStringLiteral("/v1/devices"),
                     [&data](const StandInRequest&, const Match&, StandInResponder responder) {
                         QJsonArray devices;
                         for (const QJsonObject& device : data.devices) {
                             devices.append(device);
                         }
                         responder.respondJson(200, QJsonObject{{QStringLiteral("devices"), devices}});
                     });

    addSignedInRoute(service, "DELETE", QStringLiteral("/v1/devices/([^/]+)"),
                     [&data](const StandInRequest&, const Match& match, StandInResponder responder) {
                         const QString id = captured(match, 1);
                         // The device is marked and kept, so the next listing shows it as revoked.
                         // The loop needs a reference that is not const for the change to land in
                         // the data.
                         for (QJsonObject& device : data.devices) {
                             if (device.value(QStringLiteral("id")).toString() == id) {
                                 device.insert(QStringLiteral("revoked"), true);
                                 responder.respond(204, QByteArray());
                                 return;
                             }
                         }
                         responder.respondError(404, QStringLiteral("not_found"),
                                                QStringLiteral("No such device"));
                     });

    addSignedInRoute(service, "POST", QStringLiteral("/v1/devices/sign-out-all"),
                     [&data](const StandInRequest&, const Match&, StandInResponder responder) {
                         // Ends the sessions of every account, the caller's own included, so the
                         // caller's next signed-in request answers 401.
                         data.accessTokens.clear();
                         data.refreshTokens.clear();
                         responder.respond(204, QByteArray());
                     });

    addSignedInRoute(service, "GET", QStringLiteral("/v1/connectors"),
                     [&data](const StandInRequest&, const Match&, StandInResponder responder) {
                         QJsonArray connectors;
                         for (const QJsonObject& connector : data.connectors) {
                             connectors.append(connector);
                         }
                         responder.respondJson(200, QJsonObject{{QStringLiteral("connectors"), connectors}});
                     });

    // The same hand-over as the provider sign-in's start, except that this one asks for an access
    // token.
    addSignedInRoute(service, "GET", QStringLiteral("/v1/connectors/([^/]+)/connect/start"),
                     [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
                         const QUrlQuery query = request.queryItems();
                         QUrl location(data.origin.toString() + QStringLiteral("/oauth/") +
                                       match.captured(1) + QStringLiteral("/authorize"));
                         QUrlQuery forward;
                         forward.addQueryItem(QStringLiteral("state"),
                                              query.queryItemValue(QStringLiteral("state")));
                         forward.addQueryItem(QStringLiteral("redirect_uri"),
                                              query.queryItemValue(QStringLiteral("redirect_uri")));
                         location.setQuery(forward);
                         responder.respond(302, QByteArray(), {{"Location", location.toEncoded()}});
                     });

    // The provider's page as the browser would see it: it sends the browser straight back.
    service.addRoute("GET", QStringLiteral("/oauth/([^/]+)/authorize"),
                     [](const StandInRequest& request, const Match&, StandInResponder responder) {
                         // The route takes no token, because a browser arrives here by redirect
                         // without one. Provider sign-in and connectors share it, and the name in
                         // the path plays no part in the answer.
                         const QUrlQuery query = request.queryItems();
                         // Decoded in full, since the redirect address travels as one
                         // percent-encoded value and has to be read as a URL again.
                         QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
                         QUrlQuery result;
                         // The exchange and complete routes test just that a code is there, so a
                         // constant will do.
                         result.addQueryItem(QStringLiteral("code"), QStringLiteral("standin-code"));
                         result.addQueryItem(QStringLiteral("state"),
                                             query.queryItemValue(QStringLiteral("state")));
                         back.setQuery(result);
                         responder.respond(302, QByteArray(), {{"Location", back.toEncoded()}});
                     });

    addSignedInRoute(
        service, "POST", QStringLiteral("/v1/connectors/([^/]+)/connect/complete"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const QString id = captured(match, 1);
            const QJsonObject body = request.jsonObject();
            for (QJsonObject& connector : data.connectors) {
                if (connector.value(QStringLiteral("id")).toString() != id) {
                    continue;
                }
                // Checked once the connector is found, so an unknown id answers 404 even without a
                // code. A refused code leaves the connector as it was.
                if (text(body, QStringLiteral("code")).isEmpty()) {
                    responder.respondError(400, QStringLiteral("provider_error"),
                                           QStringLiteral("The provider refused the code"));
                    return;
                }
                connector.insert(QStringLiteral("connected"), true);
                // Connecting again also settles a pending re-authentication, so a test that set
                // this flag can watch it clear.
                connector.insert(QStringLiteral("needs_reauth"), false);
                connector.insert(QStringLiteral("account_label"), QStringLiteral("demo@corvel.test"));
                responder.respondJson(
                    200, QJsonObject{{QStringLiteral("connector"), connector},
                                     {QStringLiteral("state"), body.value(QStringLiteral("state"))}});
                return;
            }
            responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("No such connector"));
        });

    addSignedInRoute(service, "DELETE", QStringLiteral("/v1/connectors/([^/]+)"),
                     [&data](const StandInRequest&, const Match& match, StandInResponder responder) {
                         const QString id = captured(match, 1);
                         for (QJsonObject& connector : data.connectors) {
                             if (connector.value(QStringLiteral("id")).toString() == id) {
                                 // The entry stays in the list so that it can be connected again.
                                 // The label goes, since it names the account that was linked.
                                 connector.insert(QStringLiteral("connected"), false);
                                 connector.remove(QStringLiteral("account_label"));
                                 responder.respond(204, QByteArray());
                                 return;
                             }
                         }
                         responder.respondError(404, QStringLiteral("connector_not_connected"),
                                                QStringLiteral("Not connected"));
                     });

    addSignedInRoute(
        service, "GET", QStringLiteral("/v1/connectors/([^/]+)/destinations"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const QString id = captured(match, 1);
            // Decoded in full so that a search text with encoded characters can match the plain
            // names.
            const QString query =
                request.queryItems().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
            QJsonArray destinations;
            // An unknown connector, or one without destinations, gives an empty list and a 200
            // answer.
            for (const QJsonObject& destination : data.destinations.value(id)) {
                // Searching for "team" finds "Team notes" and leaves out "Weekly sync"; no search
                // text lists them all.
                if (query.isEmpty() || destination.value(QStringLiteral("name"))
                                           .toString()
                                           .contains(query, Qt::CaseInsensitive)) {
                    destinations.append(destination);
                }
            }
            responder.respondJson(200, QJsonObject{{QStringLiteral("destinations"), destinations}});
        });
}

void StandInEndpoints::installNotes(StandInService& service) {
    StandInData& data = service.data();

    addSignedInRoute(
        service, "GET", QStringLiteral("/v1/notes/([^/]+)"),
        [&data, &service](const StandInRequest&, const Match& match, StandInResponder responder) {
            // baseURL() is asked for at each request, not when the routes are installed, so the
            // audio link follows what the service reports by then.
            const std::optional<QJsonObject> note = data.servedNote(captured(match, 1), service.baseURL());
            if (!note) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
                return;
            }
            responder.respondJson(200, *note);
        });

    addSignedInRoute(
        service, "POST", QStringLiteral("/v1/notes/([^/]+)/summary"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const auto it = data.notes.find(captured(match, 1));
            if (it == data.notes.end()) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
                return;
            }
            // The tier is not checked and just shows up in the text: thorough gives the heading
            // "Summary (thorough)", and a request without a tier gives "Summary (default)".
            const QString tier = text(request.jsonObject(), QStringLiteral("tier"));
            const QJsonObject summary{
                {QStringLiteral("markdown"), QStringLiteral("## Summary (%1)\n- Regenerated by the stand-in")
                                                 .arg(tier.isEmpty() ? QStringLiteral("default") : tier)},
                {QStringLiteral("generated_at"), StandInData::now()},
                {QStringLiteral("title"), it->value(QStringLiteral("title"))}};
            // Replaces the summary in the stored note, so the detail route shows it from now on.
            // No workspace change is added, so a sync pull does not report it.
            it->insert(QStringLiteral("summary"), summary);
            responder.respondJson(200, summary);
        });

    addSignedInRoute(
        service, "POST", QStringLiteral("/v1/notes/presummary"),
        [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
            // The map has lower-case keys, so an id sent in capitals would miss its entry without
            // this.
            const QString clientID = text(request.jsonObject(), QStringLiteral("client_id")).toLower();
            const auto it = data.preSummaries.constFind(clientID);
            if (it != data.preSummaries.constEnd()) {
                responder.respondJson(200, it.value());
                return;
            }
            responder.respondJson(200, QJsonObject{{QStringLiteral("summary"),
                                                    QStringLiteral("- The meeting is still being processed")},
                                                   {QStringLiteral("provisional"), true}});
        });

    addSignedInRoute(
        service, "GET", QStringLiteral("/v1/audio/([^/]+)"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const auto it = data.audio.constFind(captured(match, 1));
            if (it == data.audio.constEnd()) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("No audio"));
                return;
            }
            const QByteArray& audio = it.value();
            const QByteArray type = data.audioTypes.value(it.key(), "audio/wav");
            const std::optional<QByteArray> range = request.header("Range");
            // Comes before the range is looked at, so these notes answer 200 with the whole file
            // even to a request for a part, and no Accept-Ranges is sent.
            if (data.audioIgnoringRange.contains(it.key())) {
                responder.respond(200, audio, {}, type);
                return;
            }
            if (!range) {
                responder.respond(200, audio, {{"Accept-Ranges", "bytes"}}, type);
                return;
            }
            // Cuts off the six characters of "bytes=" and splits the rest at the dash:
            // "bytes=0-99" gives 0 and 99. The prefix itself is checked below, before either
            // number is used.
            const QList<QByteArray> bounds = range->mid(6).split('-');
            bool firstOk = false;
            bool lastOk = false;
            // value() gives an empty array for a part that is missing, and that fails to convert,
            // so a header without a dash ends in the 416 below.
            const qint64 first = bounds.value(0).toLongLong(&firstOk);
            qint64 last = bounds.value(1).toLongLong(&lastOk);
            // Both ends have to be numbers, in order, with the first inside the file; for empty
            // audio no range qualifies. A list such as 0-9,20-29 splits into three parts and is
            // refused too.
            if (!range->startsWith("bytes=") || bounds.size() != 2 || !firstOk || !lastOk || first > last ||
                first >= audio.size()) {
                responder.respondError(416, QStringLiteral("invalid_request"),
                                       QStringLiteral("Range not satisfiable"));
                return;
            }
            // A range may reach past the end: in a file of 48044 bytes, 48000-99999 is cut to
            // 48000-48043. Content-Range then names the range as cut.
            last = std::min<qint64>(last, audio.size() - 1);
            // The last byte belongs to the range, hence the + 1 in the length: 0-99 is 100 bytes.
            responder.respond(
                206, audio.mid(first, last - first + 1),
                {{"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                       '/' + QByteArray::number(audio.size())}},
                type);
        });
}

// Takes an upload through claim, chunks and completion. The claim creates or continues an Upload,
// each PUT appends at the offset held, and completion checks size and digest, then leaves a status
// script and a note for the status and sync routes.
void StandInEndpoints::installRecordings(StandInService& service) {
    StandInData& data = service.data();

    addSignedInRoute(
        service, "GET", QStringLiteral("/v1/recordings/status/([^/]+)"),
        [&data](const StandInRequest&, const Match& match, StandInResponder responder) {
            const QString clientID = captured(match, 1);
            // The iterator is not const, because taking a status changes the script. An empty
            // script counts as none, and the lookup goes on to recordingStatuses.
            if (auto script = data.statusScripts.find(clientID);
                script != data.statusScripts.end() && !script->isEmpty()) {
                // A script of processing and ready answers processing once and ready from then on,
                // because the last entry is read without being taken.
                const QJsonObject status = script->size() > 1 ? script->takeFirst() : script->constFirst();
                responder.respondJson(200, status);
                return;
            }
            const auto it = data.recordingStatuses.constFind(clientID);
            if (it == data.recordingStatuses.constEnd()) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Unknown recording"));
                return;
            }
            responder.respondJson(200, it.value());
        });

    addSignedInRoute(service, "DELETE", QStringLiteral("/v1/recordings/([^/]+)"),
                     [&data](const StandInRequest&, const Match& match, StandInResponder responder) {
                         // Removing an unknown recording changes nothing and is answered the same
                         // way.
                         data.recordingStatuses.remove(captured(match, 1));
                         responder.respondJson(200, QJsonObject{{QStringLiteral("dismissed"), true}});
                     });

    addSignedInRoute(service, "POST", QStringLiteral("/v1/recordings"),
                     [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
                         const QJsonObject claim = request.jsonObject();
                         StandInData::Upload upload;
                         // None of these routes removes an upload, so the count plus one is a new
                         // number: with two uploads held, the next is rec-3.
                         upload.recordingID =
                             QStringLiteral("rec-") + QString::number(data.uploads.size() + 1);
                         upload.clientID = text(claim, QStringLiteral("client_id"));
                         // toInteger() gives 0 for a missing size or one that is not a number,
                         // which the check below refuses.
                         upload.sizeBytes = claim.value(QStringLiteral("size_bytes")).toInteger();
                         upload.sha256 = text(claim, QStringLiteral("sha256"));
                         if (upload.clientID.isEmpty() || upload.sizeBytes <= 0) {
                             responder.respondError(400, QStringLiteral("invalid_request"),
                                                    QStringLiteral("A claim needs a client id and a size"));
                             return;
                         }
                         // The same file claimed again continues its upload with the bytes held.
                         for (const StandInData::Upload& held : std::as_const(data.uploads)) {
                             // Client id, size and digest must all agree. A completed upload never
                             // matches, so claiming a finished file again starts a new upload from
                             // zero.
                             if (!held.completed && held.clientID == upload.clientID &&
                                 held.sizeBytes == upload.sizeBytes && held.sha256 == upload.sha256) {
                                 // Takes over the held recording id as well, so the insert below
                                 // overwrites that entry with a copy of itself instead of adding
                                 // another. The copy shares the bytes already taken.
                                 upload = held;
                                 break;
                             }
                         }
                         data.uploads.insert(upload.recordingID, upload);
                         // The answer does not say how many bytes are held. A client that
                         // continues learns it from received_bytes in the 409 to a chunk at the
                         // wrong offset.
                         responder.respondJson(
                             201, QJsonObject{{QStringLiteral("recording_id"), upload.recordingID},
                                              {QStringLiteral("upload_url"),
                                               QString(data.origin.toString() + QStringLiteral("/uploads/") +
                                                       upload.recordingID)},
                                              {QStringLiteral("chunk_size_bytes"), data.uploadChunkSize}});
                     });

    // The capability URL: no bearer token, the byte range in "Content-Range".
    service.addRoute(
        "PUT", QStringLiteral("/uploads/([^/]+)"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const auto it = data.uploads.find(captured(match, 1));
            if (it == data.uploads.end()) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Unknown upload"));
                return;
            }
            // A missing header becomes an empty one, which gives the offset -1 below.
            const QByteArray range = request.header("Content-Range").value_or(QByteArray());
            const qsizetype dash = range.indexOf('-');
            // Takes the digits between the prefix and the dash: in "bytes 262144-524287/1000000"
            // the dash is at 12, so 6 characters from position 6 give 262144. The last byte and
            // the total are not looked at. A header without the prefix or the dash gives -1.
            const qint64 first =
                range.startsWith("bytes ") && dash > 6 ? range.mid(6, dash - 6).toLongLong() : -1;
            // Chunks are appended, so they have to arrive in order, without gaps or repeats. An
            // offset of -1 matches no size and ends here too, and received_bytes tells the client
            // where to go on.
            if (first != it->receivedBytes()) {
                responder.respondError(409, QStringLiteral("upload_mismatch"),
                                       QStringLiteral("The upload is at another offset"), true,
                                       QJsonObject{{QStringLiteral("received_bytes"), it->receivedBytes()}});
                return;
            }
            // Written from the buffer the body arrived in, which the connection keeps for the next.
            if (!it->bytes->append(request.body)) {
                responder.respondError(500, QStringLiteral("storage_failed"),
                                       QStringLiteral("The chunk could not be stored"), true);
                return;
            }
            // Recorded once the append has succeeded, with the end worked out from the body:
            // 262144 bytes at offset 262144 are noted as 262144 to 524287.
            it->acceptedRanges.append({first, first + request.body.size() - 1});
            // The chunk is already stored when the connection drops. A client that sends it again
            // gets a 409 with the new offset and can go on from there.
            if (data.dropAfterAccepting && data.dropAfterAccepting(*it)) {
                responder.close();
                return;
            }
            responder.respondJson(200, QJsonObject{{QStringLiteral("received_bytes"), it->receivedBytes()}});
        });

    addSignedInRoute(
        service, "POST", QStringLiteral("/v1/recordings/([^/]+)/complete"),
        [&data](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const auto it = data.uploads.find(captured(match, 1));
            if (it == data.uploads.end()) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Unknown upload"));
                return;
            }
            const QString digest = QString::fromLatin1(it->bytes->sha256Hex());
            // The digest is compared with the one in this request, letter by letter, so it has to
            // come in the same case as sha256Hex() gives it. After a mismatch the upload stays
            // open and can be continued.
            if (it->receivedBytes() != it->sizeBytes ||
                digest != text(request.jsonObject(), QStringLiteral("sha256"))) {
                responder.respondError(409, QStringLiteral("upload_mismatch"),
                                       QStringLiteral("The upload is incomplete"), false,
                                       QJsonObject{{QStringLiteral("received_bytes"), it->receivedBytes()}});
                return;
            }
            // From here on a repeated claim no longer finds this upload.
            it->completed = true;
            // Ids follow from the recording: rec-1 leads to job-rec-1 and, below, note-rec-1.
            const QString jobID = QStringLiteral("job-") + it->recordingID;
            // The job reports the PCM it holds, processing first, then ready with a note that the next
            // workspace pull carries.
            const qint64 pcm = it->pcmBytes();
            // Has to come after pcmBytes(), which reads the WAV header from the file that this
            // removes.
            if (data.releaseCompletedUploads) {
                it->bytes->release();
            }
            const QString noteID = QStringLiteral("note-") + it->recordingID;
            // accepted_bytes and stored_bytes both give the PCM size without the WAV header, as
            // stored_bytes_format says.
            QJsonObject processing{{QStringLiteral("state"), QStringLiteral("processing")},
                                   {QStringLiteral("recording_id"), it->recordingID},
                                   {QStringLiteral("job_id"), jobID},
                                   {QStringLiteral("audio_available"), true},
                                   {QStringLiteral("accepted_bytes"), pcm},
                                   {QStringLiteral("audio_stored"), true},
                                   {QStringLiteral("stored_bytes"), pcm},
                                   {QStringLiteral("stored_bytes_format"), QStringLiteral("pcm")},
                                   {QStringLiteral("coverage"), QStringLiteral("full")},
                                   {QStringLiteral("repair_available"), false},
                                   {QStringLiteral("repairing"), false},
                                   {QStringLiteral("updated_at"), StandInData::now()}};
            // Starts as a copy, so both statuses report the same job and byte counts.
            QJsonObject ready = processing;
            ready.insert(QStringLiteral("state"), QStringLiteral("ready"));
            ready.insert(QStringLiteral("note_id"), noteID);
            // Status requests are answered from the script set next. This entry is what tells the
            // preassistant route that the recording is known.
            data.recordingStatuses.insert(it->clientID, processing);
            data.statusScripts.insert(it->clientID, {processing, ready});
            // PCM at 24 kHz with 2 bytes a sample runs at 48000 bytes a second, so 4800000 bytes
            // make a note of 100 seconds. It has no summary, which has_summary says again in the
            // change below.
            const QJsonObject note{{QStringLiteral("id"), noteID},
                                   {QStringLiteral("client_id"), it->clientID},
                                   {QStringLiteral("title"), QStringLiteral("Repaired meeting")},
                                   {QStringLiteral("started_at"), StandInData::now()},
                                   {QStringLiteral("updated_at"), StandInData::now()},
                                   {QStringLiteral("duration_seconds"), static_cast<double>(pcm) / 48000.0}};
            data.notes.insert(noteID, note);
            // Carries the id the note was just stored under, so a client that pulls the change can
            // fetch the detail.
            data.workspaceChanges.append(QJsonObject{
                {QStringLiteral("entity"), QStringLiteral("note")},
                {QStringLiteral("id"), noteID},
                {QStringLiteral("deleted"), false},
                {QStringLiteral("updated_at"), StandInData::now()},
                {QStringLiteral("fields"),
                 QJsonObject{
                     {QStringLiteral("title"), note.value(QStringLiteral("title"))},
                     {QStringLiteral("client_id"), it->clientID},
                     {QStringLiteral("started_at"), note.value(QStringLiteral("started_at"))},
                     {QStringLiteral("duration_seconds"), note.value(QStringLiteral("duration_seconds"))},
                     {QStringLiteral("has_summary"), false}}}});
            // Goes with the append above: a token is an index into the changes, so the two must
            // grow together.
            ++data.syncGeneration;
            responder.respondJson(200, QJsonObject{{QStringLiteral("job_id"), jobID}});
        });
}

// Pushes and pulls share one list of changes. A push appends to it, and a pull reads from the
// index its token names. The token returned covers the whole list, so a client that sends it back
// gets just what came later.
void StandInEndpoints::installSync(StandInService& service) {
    StandInData& data = service.data();

    addSignedInRoute(
        service, "POST", QStringLiteral("/v1/sync"),
        [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
            QJsonArray applied;
            // Changes are taken as sent and never reported as conflicts. The stored notes are not
            // touched, so the detail route does not show them. Without a changes array the loop is
            // empty and the answer carries the current token.
            for (const QJsonValue& change : request.jsonObject().value(QStringLiteral("changes")).toArray()) {
                data.workspaceChanges.append(change.toObject());
                applied.append(change.toObject().value(QStringLiteral("id")));
                // Raised once for each change, so pushing two onto a list of three gives sync-5.
                ++data.syncGeneration;
            }
            responder.respondJson(200, QJsonObject{{QStringLiteral("applied"), applied},
                                                   {QStringLiteral("conflicts"), QJsonArray()},
                                                   {QStringLiteral("sync_token"), data.syncToken()}});
        });

    addSignedInRoute(
        service, "GET", QStringLiteral("/v1/sync"),
        [&data](const StandInRequest& request, const Match&, StandInResponder responder) {
            const QUrlQuery query = request.queryItems();
            const QString since = query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
            // The caller has to name the kinds it wants: a missing parameter splits into one empty
            // name, which no change with a named entity matches.
            const QStringList entities =
                query.queryItemValue(QStringLiteral("entities")).split(QLatin1Char(','));
            qsizetype start = 0;
            // sync-3 starts at index 3, behind the three changes already seen. A missing or
            // foreign token starts at 0 and sends the list from its beginning.
            if (since.startsWith(QLatin1String("sync-"))) {
                // A negative number would otherwise index before the list. One beyond it, such as
                // sync-9 against four changes, gives an empty pull, and text that is not a number
                // converts to 0.
                start = std::clamp<qsizetype>(since.mid(5).toLongLong(), 0, data.workspaceChanges.size());
            }
            QJsonArray changes;
            for (qsizetype index = start; index < data.workspaceChanges.size(); ++index) {
                const QJsonObject& change = data.workspaceChanges.at(index);
                if (entities.contains(change.value(QStringLiteral("entity")).toString())) {
                    changes.append(change);
                }
            }
            // The token also counts the changes the filter left out, so a pull with it does not
            // offer them again.
            responder.respondJson(200, QJsonObject{{QStringLiteral("changes"), changes},
                                                   {QStringLiteral("sync_token"), data.syncToken()}});
        });
}

// Both routes go through answer(), one with a note's id and the other, for a recording without a
// note, with an empty id. It composes the whole stream, stores the run in the note if there is
// one, and leaves the writing to the service.
void StandInEndpoints::installAssistant(StandInService& service) {
    StandInData& data = service.data();
    // The captures refer to the service and its data, not to locals of this function, so the
    // copies held by the routes stay usable after it returns.
    const auto answer = [&service, &data](const StandInRequest& request, const QString& noteID,
                                          StandInResponder responder) {
        // Checks the token itself because its routes are added with plain addRoute(). A refusal is
        // an ordinary answer, sent before any stream is begun.
        if (!authorize(data, request, responder)) {
            return;
        }
        // An empty id means there is no note yet, so there is nothing to find.
        if (!noteID.isEmpty() && !data.notes.contains(noteID)) {
            responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
            return;
        }
        const QJsonObject body = request.jsonObject();
        // A text set for this note wins over the general one.
        const QString answerText = data.assistantAnswers.value(noteID, data.assistantAnswer);
        // A line that starts with a colon is a comment in an event stream, which clients skip.
        QByteArray stream = ": stand-in assistant\n\n";
        const QStringList words = answerText.split(QLatin1Char(' '));
        for (qsizetype index = 0; index < words.size(); ++index) {
            // The space removed by the split goes back in front of each later word, so joining the
            // pieces gives the answer exactly: "Ship the beta" is sent as "Ship", " the" and "
            // beta".
            const QString piece = index == 0 ? words.at(index) : QString(QLatin1Char(' ') + words.at(index));
            stream += sseEvent("delta", QJsonObject{{QStringLiteral("text"), piece}});
        }
        // Made once for both the event and the note, so they hold the same id and time. A request
        // without a kind counts as a question.
        const QJsonObject run{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("kind"), body.value(QStringLiteral("kind")).toString(QStringLiteral("question"))},
            {QStringLiteral("question"), body.value(QStringLiteral("question")).toString()},
            {QStringLiteral("answer"), answerText},
            {QStringLiteral("created_at"), StandInData::now()}};
        // Comes after the deltas and repeats the answer in full inside the run, so a client can
        // take the final text from here.
        stream += sseEvent("done", QJsonObject{{QStringLiteral("run"), run}});
        if (!noteID.isEmpty()) {
            // A reference to the stored note, which the check above has found to exist; operator[]
            // would otherwise add one.
            QJsonObject& note = data.notes[noteID];
            // toArray() returns a copy, so the longer array has to be inserted again to take
            // effect. A note made by a completed upload has no runs yet and starts from an empty
            // array.
            QJsonArray runs = note.value(QStringLiteral("assistant_runs")).toArray();
            runs.append(run);
            note.insert(QStringLiteral("assistant_runs"), runs);
            if (run.value(QStringLiteral("kind")).toString() == QLatin1String("question")) {
                // A question also becomes the note's conversation: the user's turn and the answer.
                QJsonArray chat = note.value(QStringLiteral("chat")).toArray();
                // Both turns take the run's time, while each gets its own id.
                const auto turn = [&run](const char* role, const QString& content) {
                    return QJsonObject{
                        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("role"), QString::fromLatin1(role)},
                        {QStringLiteral("content"), content},
                        {QStringLiteral("created_at"), run.value(QStringLiteral("created_at"))}};
                };
                // The question goes in before the answer, since the array's order is the order of
                // the conversation.
                chat.append(turn("user", run.value(QStringLiteral("question")).toString()));
                chat.append(turn("assistant", answerText));
                note.insert(QStringLiteral("chat"), chat);
            }
        }
        // The stream is cut by bytes, not by events: with the default of 64 a write may end in the
        // middle of an event, and the client has to piece it together. The note already holds the
        // run by the time the writing starts.
        service.writeEventStream(responder, stream, data.streamChunkBytes, data.streamIntervalMs);
    };

    service.addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
                     [answer](const StandInRequest& request, const Match& match, StandInResponder responder) {
                         answer(request, captured(match, 1), responder);
                     });
    service.addRoute(
        "POST", QStringLiteral("/v1/notes/preassistant"),
        [answer, &data](const StandInRequest& request, const Match&, StandInResponder responder) {
            // Before its note exists the service answers only about a recording it knows.
            const QString clientID = text(request.jsonObject(), QStringLiteral("client_id"));
            // For an unknown recording the token is checked first, so a caller who is not signed
            // in gets 401 and not 404. A known one goes to answer(), which makes that check
            // itself.
            if (!data.recordingStatuses.contains(clientID)) {
                if (!authorize(data, request, responder)) {
                    return;
                }
                responder.respondError(404, QStringLiteral("not_found"),
                                       QStringLiteral("No live transcript for this recording"));
                return;
            }
            // With an empty id the run is streamed and not kept, so a note made later does not
            // contain it.
            answer(request, QString(), responder);
        });
}

} // namespace corvel::standin
