#include "standin/StandInData.h"

#include <QJsonArray>
#include <QUuid>

namespace corvel::standin {

namespace {

// The turns made here follow one another without a gap, so one turn's end is the next one's start.
QJsonObject turn(const QString& speaker, const QString& text, double start, double end) {
    return QJsonObject{{QStringLiteral("speaker"), speaker},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("start_time"), start},
                       {QStringLiteral("end_time"), end}};
}

// startedAt also serves as the note's updated_at and the summary's generated_at. No audio_url is
// set, which leaves servedNote() to add one; assistant_runs and chat start empty for the assistant
// route to append to.
QJsonObject note(const QString& id, const QString& clientID, const QString& title, const QString& startedAt,
                 double duration, const QJsonArray& turns, const QString& summary) {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("title"), title},
        {QStringLiteral("started_at"), startedAt},
        {QStringLiteral("duration_seconds"), duration},
        {QStringLiteral("updated_at"), startedAt},
        {QStringLiteral("transcript"), QJsonObject{{QStringLiteral("status"), QStringLiteral("final")},
                                                   {QStringLiteral("speaker_turns"), turns}}},
        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("markdown"), summary},
                                                {QStringLiteral("generated_at"), startedAt},
                                                {QStringLiteral("title"), title}}},
        {QStringLiteral("assistant_runs"), QJsonArray()},
        {QStringLiteral("chat"), QJsonArray()},
        {QStringLiteral("audio_format"), QStringLiteral("wav")},
        {QStringLiteral("summary_status"), QStringLiteral("ready")},
    };
}

} // namespace

// Writes a 44-byte header field by field and puts the samples behind it, so 48000 bytes of PCM
// make a file of 48044 bytes. Empty PCM gives the header alone, with a data length of 0.
QByteArray StandInData::wavOf(const QByteArray& pcm) {
    const auto dataBytes = static_cast<quint32>(pcm.size());
    QByteArray wav;
    // 44 is 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
    wav.reserve(pcm.size() + 44);
    // WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte order:
    // 48000, which is 0xBB80, is written as 80 BB 00 00.
    const auto u32 = [&wav](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            wav.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    const auto u16 = [&wav](quint16 value) {
        wav.append(static_cast<char>(value & 0xff));
        wav.append(static_cast<char>(value >> 8));
    };
    wav.append("RIFF");
    // The RIFF size counts what follows this field: 36 more header bytes plus the samples, so
    // 48036 for 48000 bytes of PCM.
    u32(36 + dataBytes);
    // The space after fmt belongs to the chunk's four-character name; without it the length that
    // follows would be read one byte off.
    wav.append("WAVEfmt ");
    // Length of the format fields up to the data chunk: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(1);
    u16(1);
    u32(24000);
    // Bytes per second follow from the sample rate and the frame size, 24000 * 2, so these fields
    // have to be changed together. The completion route divides by the same 48000 to get a
    // duration.
    u32(48000);
    u16(2);
    u16(16);
    // pcmBytes() finds the samples by this name and skips it and the length after it.
    wav.append("data");
    u32(dataBytes);
    wav.append(pcm);
    return wav;
}

// Whole seconds with a trailing Z, so two calls within one second can give the same text.
QString StandInData::now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The usage figures are fixed and lie below their limits, 5400 of 36000 seconds for the period and
// 1200 of 7200 for the day; the endpoints never count them up. Only the two end times depend on
// the clock.
QJsonObject StandInData::defaultEntitlement() {
    // Read once so that both ends come from the same moment. At 23:10 UTC, day_end is the midnight
    // 50 minutes later, while period_end is 20 days on at 23:10.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QJsonObject{
        {QStringLiteral("plan"), QStringLiteral("pro")},
        {QStringLiteral("limits"),
         QJsonObject{{QStringLiteral("transcription_seconds"), 36000},
                     {QStringLiteral("transcription_seconds_per_day"), 7200},
                     {QStringLiteral("max_quality_tier"), QStringLiteral("thorough")},
                     {QStringLiteral("audio_quality"), QStringLiteral("high")},
                     {QStringLiteral("realtime_enabled"), true},
                     {QStringLiteral("assistant_messages"), 500},
                     {QStringLiteral("note_history_days"), 365},
                     {QStringLiteral("audio_retention_days"), 30}}},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("transcription_seconds"), 5400},
                                              {QStringLiteral("transcription_seconds_today"), 1200},
                                              {QStringLiteral("assistant_messages"), 12}}},
        {QStringLiteral("period_end"), now.addDays(20).toString(Qt::ISODate)},
        {QStringLiteral("day_end"),
         QDateTime(now.date().addDays(1), QTime(0, 0), Qt::UTC).toString(Qt::ISODate)},
        {QStringLiteral("upgrade_url"), QStringLiteral("https://corvel.app/pricing")},
    };
}

// Stores the note and its audio under the same id, replacing what was held there. workspaceChanges
// and syncGeneration stay as they are, so a sync pull does not list the note; a test that needs
// that has to add the change itself.
QJsonObject StandInData::addFinishedNote(const QString& id, const QString& title, const QDateTime& startedAt,
                                         double durationSeconds) {
    // A name-based UUID is the same for the same note id, so adding a note again keeps its
    // client_id.
    const QString clientID = QUuid::createUuidV5(QUuid(), id).toString(QUuid::WithoutBraces);
    const QJsonObject made = note(
        id, clientID, title, startedAt.toString(Qt::ISODate), durationSeconds,
        QJsonArray{turn(QStringLiteral("Ana"), QStringLiteral("Shall we go through the open items?"), 0, 4),
                   turn(QStringLiteral("Budi"), QStringLiteral("Yes, the release first."), 4, 7)},
        QStringLiteral("## Summary\n- ") + title + QStringLiteral(" went through the open items"));
    notes.insert(id, made);
    // A second of silence, enough for ranged reads.
    audio.insert(id, wavOf(QByteArray(48000, '\0')));
    return made;
}

std::optional<QJsonObject> StandInData::servedNote(const QString& id, const QUrl& baseURL) const {
    const auto it = notes.constFind(id);
    if (it == notes.constEnd()) {
        return std::nullopt;
    }
    // A copy, so the URL added below never reaches the stored note and a later call with another
    // base gets its own.
    QJsonObject note = it.value();
    // An audio_url already in the note wins, which lets a test point it elsewhere. A note without
    // held audio is returned as it is stored.
    if (audio.contains(id) && !note.contains(QStringLiteral("audio_url"))) {
        note.insert(QStringLiteral("audio_url"),
                    QString(baseURL.toString() + QStringLiteral("/audio/") + id));
    }
    return note;
}

StandInData StandInData::seeded() {
    StandInData data;
    Account demo;
    demo.userID = QStringLiteral("user-demo");
    demo.email = QStringLiteral("demo@corvel.test");
    demo.password = QStringLiteral("corvel-demo");
    demo.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    demo.organization = QJsonObject{{QStringLiteral("id"), QStringLiteral("org-demo")},
                                    {QStringLiteral("name"), QStringLiteral("Demo Team")}};
    demo.entitlement = defaultEntitlement();
    // The key has to match the account's own email, because a token leads back to its account
    // through it.
    data.accounts.insert(demo.email, demo);

    data.devices.append(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("B3F1C2D4-0000-4000-8000-000000000001")},
                    {QStringLiteral("name"), QStringLiteral("Office desktop")},
                    {QStringLiteral("platform"), QStringLiteral("linux")},
                    {QStringLiteral("app_version"), QStringLiteral("0.1.0")},
                    {QStringLiteral("last_seen_at"), QStringLiteral("2024-05-02T08:30:00Z")},
                    {QStringLiteral("revoked"), false},
                    {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00Z")}});

    // One connector starts disconnected and one connected, so both states can be listed without
    // running the connect flow first. Only the connected one has destinations.
    data.connectors.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("google-calendar")},
                                       {QStringLiteral("name"), QStringLiteral("Google Calendar")},
                                       {QStringLiteral("connected"), false},
                                       {QStringLiteral("needs_reauth"), false}});
    data.connectors.append(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("notion")},
                    {QStringLiteral("name"), QStringLiteral("Notion")},
                    {QStringLiteral("connected"), true},
                    {QStringLiteral("needs_reauth"), false},
                    {QStringLiteral("account_label"), QStringLiteral("demo@corvel.test")}});
    data.destinations.insert(QStringLiteral("notion"),
                             {QJsonObject{{QStringLiteral("id"), QStringLiteral("db-1")},
                                          {QStringLiteral("name"), QStringLiteral("Team notes")},
                                          {QStringLiteral("kind"), QStringLiteral("database")}},
                              QJsonObject{{QStringLiteral("id"), QStringLiteral("page-7")},
                                          {QStringLiteral("name"), QStringLiteral("Weekly sync")},
                                          {QStringLiteral("kind"), QStringLiteral("page")}}});

    const QJsonObject standup =
        note(QStringLiteral("note-standup"), QStringLiteral("5f0c8a9e-2b1d-4c3e-9f4a-1b2c3d4e5f60"),
             QStringLiteral("Daily stand-up"), QStringLiteral("2024-05-02T09:00:00Z"), 900,
             QJsonArray{
                 turn(QStringLiteral("Ana"), QStringLiteral("Yesterday I finished the sync engine."), 0, 6.5),
                 turn(QStringLiteral("Budi"), QStringLiteral("I am still on the audio mixer."), 6.5, 11),
                 turn(QStringLiteral("Ana"), QStringLiteral("Let's pair on it after lunch."), 11, 14)},
             QStringLiteral(
                 "## Summary\n- Sync engine done\n- Audio mixer in progress\n\n## Action items\n- [ ] Pair "
                 "on the mixer"));
    const QJsonObject planning = note(
        QStringLiteral("note-planning"), QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
        QStringLiteral("Beta planning"), QStringLiteral("2024-05-03T14:00:00Z"), 2700,
        QJsonArray{
            turn(QStringLiteral("Citra"), QStringLiteral("We ship the beta on Friday."), 0, 4),
            turn(QStringLiteral("Dewi"), QStringLiteral("Then the release notes are due Thursday."), 4, 9)},
        QStringLiteral("## Decisions\n- Beta ships Friday\n\n## Follow-ups\n- Release notes by Thursday"));
    const QJsonObject review =
        note(QStringLiteral("note-review"), QStringLiteral("0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a59"),
             QStringLiteral("Customer review"), QStringLiteral("2024-05-04T11:30:00Z"), 1800,
             QJsonArray{
                 turn(QStringLiteral("Eka"), QStringLiteral("The customer liked the new summaries."), 0, 5)},
             QStringLiteral("## Feedback\n- Summaries are useful\n- Wants calendar titles"));
    for (const QJsonObject& seededNote : {standup, planning, review}) {
        const QString id = seededNote.value(QStringLiteral("id")).toString();
        data.notes.insert(id, seededNote);
        // A second of silence, enough for ranged reads.
        data.audio.insert(id, wavOf(QByteArray(48000, '\0')));
        // The change repeats the note's own values, so a pull and the detail route agree on title,
        // client id, start and duration. The turns and the summary text are left out; a client
        // gets them from the note itself.
        data.workspaceChanges.append(QJsonObject{
            {QStringLiteral("entity"), QStringLiteral("note")},
            {QStringLiteral("id"), id},
            {QStringLiteral("deleted"), false},
            {QStringLiteral("updated_at"), seededNote.value(QStringLiteral("updated_at"))},
            {QStringLiteral("fields"),
             QJsonObject{
                 {QStringLiteral("title"), seededNote.value(QStringLiteral("title"))},
                 {QStringLiteral("client_id"), seededNote.value(QStringLiteral("client_id"))},
                 {QStringLiteral("started_at"), seededNote.value(QStringLiteral("started_at"))},
                 {QStringLiteral("duration_seconds"), seededNote.value(QStringLiteral("duration_seconds"))},
                 {QStringLiteral("has_summary"), true},
                 {QStringLiteral("summary_status"), QStringLiteral("ready")}}}});
    }
    // A sync token counts the changes already seen: after three notes it is sync-3, and a pull
    // since sync-3 starts at index 3 and finds nothing new. A change added without raising this
    // count would be sent again on the next pull.
    data.syncGeneration = static_cast<int>(data.workspaceChanges.size());
    return data;
}

// The password stays out of what is sent.
QJsonObject StandInData::userJson(const Account& account) const {
    return QJsonObject{{QStringLiteral("id"), account.userID},
                       {QStringLiteral("email"), account.email},
                       {QStringLiteral("email_verified"), account.emailVerified},
                       {QStringLiteral("created_at"), account.createdAt}};
}

// Raises the counter first, so the first session gets access-1 and refresh-1; sessions issued
// earlier stay valid beside it. The account is read when the answer is built, so it has to be
// stored in its final state before this is called.
QJsonObject StandInData::issueSession(const QString& email) {
    ++issuedSessions;
    const QString access = QStringLiteral("access-%1").arg(issuedSessions);
    const QString refresh = QStringLiteral("refresh-%1").arg(issuedSessions);
    accessTokens.insert(access, email);
    refreshTokens.insert(refresh, email);
    return QJsonObject{
        {QStringLiteral("session"), QJsonObject{{QStringLiteral("access_token"), access},
                                                {QStringLiteral("refresh_token"), refresh},
                                                {QStringLiteral("expires_in"), sessionLifetimeSeconds}}},
        {QStringLiteral("user"), userJson(accounts.value(email))}};
}

// A token is live for as long as it is in the map. The session's expires_in is only reported to
// the client, so a test ends a session by removing its token.
std::optional<QString> StandInData::emailForAccessToken(const QString& token) const {
    const auto it = accessTokens.constFind(token);
    if (it == accessTokens.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

// Searches the first 65536 bytes for the data chunk's name, then takes off its offset, the 4-byte
// name and the 4-byte length. A file from wavOf() with 48000 bytes of PCM has it at offset 36, so
// 48044 - 44 gives 48000. Without the name in that stretch the result is 0.
qint64 StandInData::Upload::pcmBytes() const {
    const qsizetype data = bytes->read(0, 65536).indexOf("data");
    return data < 0 ? 0 : bytes->size() - (data + 8);
}

} // namespace corvel::standin
