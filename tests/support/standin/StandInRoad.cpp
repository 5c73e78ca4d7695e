/*
 * Plays the whole way of a recording, from streamed audio to a finished note. It follows the
 * realtime route's connections by index: a start frame ties a connection to a user and a client
 * id, audio then grows that recording and earns acknowledgements and scripted phrases, and a
 * finish frame turns it into a note. A stream that ends without finishing leaves the recording
 * cut, to be resumed by a new stream or completed by a repair upload. Both ways meet in complete,
 * which fills the note, audio and workspace data that later requests read.
 */
#include "standin/StandInRoad.h"

#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonArray>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace corvel::standin {

namespace {

using Match = QRegularExpressionMatch;

// The PCM of an uploaded WAV file, as `Upload::pcmBytes` counts it: everything after the header of
// its "data" chunk, whatever size the header names (a recording cut short never had it written).
QByteArray wavPCM(const QByteArray& wav) {
    // Only the first 64 KiB are searched for the chunk. The 8 skipped bytes are its four-letter id
    // and its four-byte size: in a plain 44-byte header "data" stands at 36, so the PCM starts at
    // 44. A file without the chunk gives empty audio.
    const qsizetype data = wav.left(65536).indexOf("data");
    return data < 0 ? QByteArray() : wav.mid(data + 8);
}

} // namespace

// One phrase is due for each full second of audio, so a recording needs six seconds to bring out
// all of these.
QList<StandInRoad::Phrase> StandInRoad::defaultScript() {
    return {{QStringLiteral("Let us review the budget"), QStringLiteral("Ana")},
            {QStringLiteral("The roadmap slips a week"), QStringLiteral("Ben")},
            {QStringLiteral("Hiring starts in March"), QStringLiteral("Ana")},
            {QStringLiteral("Launch stays on Friday"), QStringLiteral("Ben")},
            {QStringLiteral("Support needs two more people"), QStringLiteral("Ana")},
            {QStringLiteral("Marketing drafts the announcement"), QStringLiteral("Ben")}};
}

StandInRoad::StandInRoad(StandInService& service, StandInRealtimeRoute& route, StandInWorkspace& workspace)
    : service_(service)
    , route_(route)
    , workspace_(workspace)
    , data_(service.data()) {
    // The route's handler answers "finish" before this object's handler sees the frame, but both
    // run in the same signal emission. The note is therefore complete before the server gets to
    // any later request.
    route_.answerFinish = true;
    // Connected after the route's own handler, so each new connection is already listed; its
    // sockets' signals reach this object after the route has recorded what they carry.
    connect(&service_.httpServer(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // watched_ counts the connections already hooked up, so each is connected once even if
        // several arrive behind one signal. The index is captured by value and stays right because
        // the route only appends.
        while (watched_ < route_.connectionCount()) {
            const int index = watched_++;
            QWebSocket* const socket = route_.connection(index).socket.get();
            connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString&) {
                onControlFrame(index, route_.connection(index).controlFrames.constLast());
            });
            connect(socket, &QWebSocket::binaryMessageReceived, this,
                    [this, index](const QByteArray& bytes) { onAudio(index, bytes); });
            connect(socket, &QWebSocket::disconnected, this, [this, index] { onEnded(index); });
            onAccepted(index);
        }
    });

    service_.addRoute(
        "GET", QStringLiteral("/v1/recordings/status/([^/]+)"),
        [this](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const std::optional<QString> user = userIDForToken(request.bearerToken().value_or(QString()));
            if (!user) {
                responder.respondError(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again"));
                return;
            }
            const Recording* held = find(*user, match.captured(1));
            if (held == nullptr) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Unknown recording"));
                return;
            }
            responder.respondJson(200, status(*held));
        });
    service_.addRoute(
        "GET", QStringLiteral("/v1/notes/([^/]+)"),
        [this](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const std::optional<QString> user = userIDForToken(request.bearerToken().value_or(QString()));
            if (!user) {
                responder.respondError(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again"));
                return;
            }
            const QString id = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
            // The road's own notes come first, looked up under the signed-in user; only an id not
            // found there falls through to the seeded notes.
            if (const std::optional<QJsonObject> found = note(*user, id)) {
                responder.respondJson(200, *found);
            } else if (const std::optional<QJsonObject> seeded = data_.servedNote(id, service_.baseURL())) {
                // A note seeded beside the road's own (the stand-in's --notes), served as the
                // endpoints serve it.
                responder.respondJson(200, *seeded);
            } else {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
            }
        });
    // The completion of a repair upload: a recording of this road is finished with the uploaded PCM.
    service_.addRoute(
        "POST", QStringLiteral("/v1/recordings/([^/]+)/complete"),
        [this](const StandInRequest& request, const Match& match, StandInResponder responder) {
            const std::optional<QString> user = userIDForToken(request.bearerToken().value_or(QString()));
            if (!user) {
                responder.respondError(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again"));
                return;
            }
            // The path names the upload, not the recording. The upload's clientID leads on to the
            // recording, which must belong to the signed-in user, so an upload for a recording
            // that was never streamed here is answered with 404.
            const auto upload = data_.uploads.find(QUrl::fromPercentEncoding(match.captured(1).toUtf8()));
            Recording* const held = upload == data_.uploads.end() ? nullptr : find(*user, upload->clientID);
            if (held == nullptr) {
                responder.respondError(404, QStringLiteral("not_found"), QStringLiteral("Unknown upload"));
                return;
            }
            const QString digest = QString::fromLatin1(upload->bytes->sha256Hex());
            // Both the size and the digest have to match. The 409 reports the bytes received so
            // far, so the client can tell a short upload from a damaged one.
            if (upload->receivedBytes() != upload->sizeBytes ||
                digest != request.jsonObject().value(QStringLiteral("sha256")).toString()) {
                responder.respondError(
                    409, QStringLiteral("upload_mismatch"), QStringLiteral("The upload is incomplete"), false,
                    QJsonObject{{QStringLiteral("received_bytes"), upload->receivedBytes()}});
                return;
            }
            upload->completed = true;
            // The uploaded PCM replaces what the streams delivered instead of being added to it.
            // This has to happen before complete, which derives the duration, the speaker turns
            // and the served audio from held->audio.
            held->audio = wavPCM(upload->received());
            held->cut = false;
            held->finished = true;
            held->jobID = QStringLiteral("job-") + upload->recordingID;
            complete(*user, *held);
            responder.respondJson(200, QJsonObject{{QStringLiteral("job_id"), *held->jobID}});
        });
}

StandInRoad::~StandInRoad() = default;

void StandInRoad::dropStream(qint64 atBytes, int refuseMs) {
    // Arms a single drop. onAudio carries it out once a recording holds at least atBytes of audio,
    // and only then does the refuseMs window begin. Calling this again before that replaces both
    // values.
    dropAt_ = atBytes;
    refuseMs_ = refuseMs;
}

std::optional<QString> StandInRoad::userIDForToken(const QString& token) const {
    // Goes from token to email to account, because recordings and notes are kept by user id while
    // tokens lead to an email.
    const std::optional<QString> email = data_.emailForAccessToken(token);
    if (!email)
        return std::nullopt;
    return data_.accounts.value(*email).userID;
}

StandInRoad::Recording* StandInRoad::find(const QString& userID, const QString& clientID) {
    auto account = recordings_.find(userID);
    if (account == recordings_.end())
        return nullptr;
    // Client ids are stored in lower case by onControlFrame, so the lookup folds case as well. The
    // result points into recordings_, and writing through it changes the held recording.
    auto it = account->find(clientID.toLower());
    return it == account->end() ? nullptr : &it.value();
}

std::optional<StandInRoad::Recording> StandInRoad::recording(const QString& userID,
                                                             const QString& clientID) const {
    // The cast only lets this const method share find, which changes nothing. The caller gets a
    // copy, so it does not follow later audio.
    const Recording* held = const_cast<StandInRoad*>(this)->find(userID, clientID);
    return held != nullptr ? std::optional(*held) : std::nullopt;
}

std::optional<QJsonObject> StandInRoad::note(const QString& userID, const QString& noteID) const {
    // notes_ decides whether the note is this user's, while the content comes from data_.notes,
    // with the copy in notes_ as the fallback.
    const auto account = notes_.constFind(userID);
    if (account == notes_.constEnd() || !account->contains(noteID))
        return std::nullopt;
    // The service's copy, with the conversation and the runs the assistant route added since.
    return data_.notes.value(noteID, account->value(noteID));
}

void StandInRoad::onAccepted(int index) {
    // After a scripted drop, new connections are aborted until the deadline passes, which makes
    // the client go on retrying. With a refuseMs of 0 the deadline has already expired, so the
    // first reconnect gets through.
    if (refuseUntil_ && !refuseUntil_->hasExpired()) {
        ++refused_;
        route_.drop(index);
    }
}

void StandInRoad::onControlFrame(int index, const QJsonObject& frame) {
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("start")) {
        const QString protocol = route_.connection(index).protocols.value(1);
        // The token travels in the second subprotocol, after the 7 characters of "bearer.". If it
        // leads to no user, or the frame has no client id, no stream is registered and the audio
        // of this connection is ignored.
        const std::optional<QString> user =
            protocol.startsWith(QLatin1String("bearer.")) ? userIDForToken(protocol.mid(7)) : std::nullopt;
        const QString clientID = frame.value(QStringLiteral("client_id")).toString().toLower();
        if (!user || clientID.isEmpty())
            return;
        // The first start creates the recording; a later one with the same client id finds it
        // again, with its audio and its phrase count, and clears the cut mark. That is how a
        // reconnecting client carries on where it stopped.
        Recording& held = recordings_[*user][clientID];
        held.clientID = clientID;
        held.cut = false;
        ++held.connections;
        // The stream begins at resume_bytes, or at 0 when the frame names none. This is the
        // position in the recording of the first audio byte that this connection will send.
        streams_.insert(index,
                        Stream{*user, clientID, frame.value(QStringLiteral("resume_bytes")).toInteger(0)});
        return;
    }
    if (type == QLatin1String("finish") && streams_.contains(index)) {
        const Stream& stream = streams_[index];
        if (Recording* held = find(stream.userID, stream.clientID)) {
            // Set before the socket closes, so that onEnded sees a finished recording and does not
            // mark it as cut.
            held->finished = true;
            complete(stream.userID, *held);
        }
    }
}

void StandInRoad::onAudio(int index, const QByteArray& bytes) {
    const auto stream = streams_.find(index);
    if (stream == streams_.end() || !stream->live)
        return;
    Recording* held = find(stream->userID, stream->clientID);
    if (held == nullptr)
        return;
    // Bytes the service holds already (a resumed stream replays from an earlier point) are kept as
    // they are; only what lies beyond is new.
    const qint64 end = stream->offset + bytes.size();
    if (end > held->audio.size() && stream->offset <= held->audio.size())
        held->audio.append(bytes.mid(held->audio.size() - stream->offset));
    stream->offset = end;
    // Never acknowledges more than is held. A stream at 46400 over 32000 held bytes is told 32000,
    // and one still replaying old audio is told its own position.
    const qint64 accepted = std::min<qint64>(stream->offset, held->audio.size());
    route_.send({{QStringLiteral("type"), QStringLiteral("fork_ack")},
                 {QStringLiteral("accepted_bytes"), accepted},
                 {QStringLiteral("audio_stored"), true},
                 {QStringLiteral("stored_bytes"), accepted}},
                index);
    // Runs after the audio has grown, since the held size decides which phrases are due, and
    // before "transcript_saved", which reports the phrase count it leaves behind.
    sendPhrases(index, *held);
    route_.send({{QStringLiteral("type"), QStringLiteral("transcript_saved")},
                 {QStringLiteral("through_bytes"), qint64(held->phrasesSent) * kBytesPerSecond}},
                index);
    if (dropAt_ && held->audio.size() >= *dropAt_) {
        // Disarmed first, so the drop happens once and a resumed stream is not cut again at the
        // same size. The refusal window is opened before the connection is aborted, so it already
        // covers the client's first retry.
        dropAt_.reset();
        refuseUntil_ = QDeadlineTimer(refuseMs_);
        route_.drop(index);
    }
}

void StandInRoad::sendPhrases(int index, Recording& held) {
    // Phrase i is due once i + 1 full seconds are held: 2.5 seconds of audio bring out phrases 0
    // and 1, while phrase 2 waits for the third second. One large message can release several. The
    // count belongs to the recording and not to the connection, so a resumed stream does not
    // repeat phrases.
    while (held.phrasesSent < script.size() &&
           held.audio.size() >= (held.phrasesSent + 1) * kBytesPerSecond) {
        const int i = held.phrasesSent++;
        const Phrase& phrase = script.at(i);
        // Each phrase after the first starts with a space, so that a client can simply join the
        // token texts. The times lie inside the phrase's own second, 1.1 to 1.9 for phrase 1.
        const QJsonObject token{
            {QStringLiteral("text"), i == 0 ? phrase.text : QString(QLatin1Char(' ') + phrase.text)},
            {QStringLiteral("speaker"), phrase.speaker},
            {QStringLiteral("start_time"), i + 0.1},
            {QStringLiteral("end_time"), i + 0.9},
            {QStringLiteral("is_final"), true}};
        route_.send({{QStringLiteral("type"), QStringLiteral("tokens")},
                     {QStringLiteral("tokens"), QJsonArray{token}}},
                    index);
    }
}

void StandInRoad::onEnded(int index) {
    const auto stream = streams_.find(index);
    if (stream == streams_.end())
        return;
    // Cleared before the search below, which would otherwise count this very stream as another
    // live one.
    stream->live = false;
    Recording* held = find(stream->userID, stream->clientID);
    if (held == nullptr || held->finished)
        return;
    // A client may have reconnected before the end of its old socket was noticed. The recording is
    // cut only when no other live stream of the same user and client id is carrying it on.
    const bool another = std::any_of(streams_.cbegin(), streams_.cend(), [&](const Stream& other) {
        return other.live && other.userID == stream->userID && other.clientID == stream->clientID;
    });
    held->cut = !another;
}

QJsonArray StandInRoad::speakerTurns(qint64 audioBytes) const {
    QJsonArray turns;
    // Uses the same one-second steps and times as sendPhrases, so the note agrees with the live
    // tokens. It goes by the audio size and not by phrasesSent, so a repaired recording also gets
    // the phrases that were never streamed.
    for (qsizetype i = 0; i < script.size() && (i + 1) * kBytesPerSecond <= audioBytes; ++i) {
        turns.append(QJsonObject{{QStringLiteral("speaker"), script.at(i).speaker},
                                 {QStringLiteral("text"), script.at(i).text},
                                 {QStringLiteral("start_time"), static_cast<double>(i) + 0.1},
                                 {QStringLiteral("end_time"), static_cast<double>(i) + 0.9}});
    }
    return turns;
}

// Expects held to have its client id and its final audio. It records the note id in held, which
// status needs before it reports "ready".
QJsonObject StandInRoad::complete(const QString& userID, Recording& held) {
    // The id is derived from the client id, so completing a recording again, as a repair after a
    // finish does, replaces its note instead of adding a second one. The conversation and the
    // assistant runs start empty again in that case.
    const QString noteID = QStringLiteral("note-") + held.clientID;
    held.noteID = noteID;
    const QString now = StandInData::now();
    const double duration = static_cast<double>(held.audio.size()) / kBytesPerSecond;
    const QJsonObject note{{QStringLiteral("id"), noteID},
                           {QStringLiteral("client_id"), held.clientID},
                           {QStringLiteral("title"), noteTitle},
                           {QStringLiteral("started_at"), now},
                           {QStringLiteral("updated_at"), now},
                           {QStringLiteral("duration_seconds"), duration},
                           {QStringLiteral("transcript"),
                            QJsonObject{{QStringLiteral("status"), QStringLiteral("final")},
                                        {QStringLiteral("speaker_turns"), speakerTurns(held.audio.size())}}},
                           {QStringLiteral("summary"), QJsonObject{{QStringLiteral("markdown"), noteSummary},
                                                                   {QStringLiteral("generated_at"), now},
                                                                   {QStringLiteral("title"), noteTitle}}},
                           {QStringLiteral("summary_status"), QStringLiteral("ready")},
                           {QStringLiteral("assistant_runs"), QJsonArray()},
                           {QStringLiteral("chat"), QJsonArray()},
                           // A settled note keeps no local copy: its audio is the service's.
                           {QStringLiteral("audio_url"),
                            QString(service_.baseURL().toString() + QStringLiteral("/audio/") + noteID)},
                           {QStringLiteral("audio_format"), QStringLiteral("wav")}};
    // The note goes to two places: notes_ records which user it belongs to, and data_.notes holds
    // the copy that is served and may change later. The audio and the assistant's answer are filed
    // under the same id.
    notes_[userID].insert(noteID, note);
    data_.notes.insert(noteID, note);
    data_.audio.insert(noteID, StandInData::wavOf(held.audio));
    data_.assistantAnswers.insert(noteID, noteAnswer);
    // The workspace entry carries only listing details, with has_summary in place of the summary
    // text; the transcript and summary are read through the notes route.
    workspace_.editFromAnotherDevice(userID, QStringLiteral("note"), noteID,
                                     QJsonObject{{QStringLiteral("title"), noteTitle},
                                                 {QStringLiteral("client_id"), held.clientID},
                                                 {QStringLiteral("started_at"), now},
                                                 {QStringLiteral("duration_seconds"), duration},
                                                 {QStringLiteral("has_summary"), true}},
                                     QDateTime::currentDateTimeUtc());
    return note;
}

QJsonObject StandInRoad::status(const Recording& held) const {
    // Counts the PCM bytes held, without a WAV header, in the same unit as the acknowledgements
    // sent by onAudio and the client's resume_bytes.
    const auto size = static_cast<qint64>(held.audio.size());
    QJsonObject answer{{QStringLiteral("accepted_bytes"), size},
                       {QStringLiteral("audio_available"), size > 0},
                       {QStringLiteral("repairing"), false},
                       {QStringLiteral("updated_at"), StandInData::now()}};
    // Tested before cut, so a finished recording is "ready" whatever happened to its streams. Both
    // conditions are needed because the answer must name the note.
    if (held.finished && held.noteID) {
        answer.insert(QStringLiteral("state"), QStringLiteral("ready"));
        answer.insert(QStringLiteral("note_id"), *held.noteID);
        // Only a repair upload sets a job id, "job-" plus the upload's recording id. A recording
        // finished over the socket gets one made from its client id, the same on each request.
        answer.insert(QStringLiteral("job_id"), held.jobID.value_or(QStringLiteral("job-") + held.clientID));
        answer.insert(QStringLiteral("audio_stored"), true);
        answer.insert(QStringLiteral("stored_bytes"), size);
        answer.insert(QStringLiteral("stored_bytes_format"), QStringLiteral("pcm"));
        answer.insert(QStringLiteral("coverage"), QStringLiteral("full"));
        answer.insert(QStringLiteral("repair_available"), false);
    } else if (held.cut) {
        answer.insert(QStringLiteral("state"), QStringLiteral("processing"));
        answer.insert(QStringLiteral("audio_stored"), true);
        answer.insert(QStringLiteral("stored_bytes"), size);
        answer.insert(QStringLiteral("stored_bytes_format"), QStringLiteral("pcm"));
        answer.insert(QStringLiteral("coverage"), QStringLiteral("partial"));
        answer.insert(QStringLiteral("repair_available"), true);
    } else {
        // Still streaming, so nothing is said yet about stored audio or coverage, and no repair is
        // offered while a stream may deliver the rest.
        answer.insert(QStringLiteral("state"), QStringLiteral("pending"));
        answer.insert(QStringLiteral("repair_available"), false);
    }
    return answer;
}

} // namespace corvel::standin
