/*
 * Plays the player's side of a loading request in tests. The constructor fixes the byte range
 * asked for, and the code under test answers through the overridden setters, whose results land in
 * public fields for the test to read. Either finishLoading or fail ends the request.
 */
#pragma once

#include "notes/AudioLoadingRequest.h"

#include <optional>

namespace corvel::test {

// A loading request that keeps every answer it gets, as a player would see them.
class RecordedLoadingRequest final : public AudioLoadingRequest {
public:
    RecordedLoadingRequest(QString url, qint64 offset, qint64 length, bool wantsInformation)
        : url_(std::move(url))
        , offset_(offset)
        , length_(length)
        , wantsInformation_(wantsInformation) {}

    QString url() const override { return url_; }
    bool hasDataRequest() const override { return true; }
    qint64 requestedOffset() const override { return offset_; }
    qint64 requestedLength() const override { return length_; }
    bool requestsAllDataToEndOfResource() const override { return false; }
    bool hasContentInformationRequest() const override { return wantsInformation_; }
    void setContentInformation(const AudioContentInformation& value) override { information = value; }
    // Joins chunks in arrival order and counts the calls, so answers of 3 and 5 bytes leave 8
    // bytes in data and 2 in responses.
    void respond(const QByteArray& bytes) override {
        data += bytes;
        ++responses;
    }
    void finishLoading() override { finished = true; }
    void fail(const NotePlaybackError& value) override { error = value; }

    // fail leaves finished false, so both outcomes have to be checked here.
    bool isOver() const { return finished || error.has_value(); }

    std::optional<AudioContentInformation> information;
    QByteArray data;
    int responses = 0;
    bool finished = false;
    std::optional<NotePlaybackError> error;

private:
    QString url_;
    qint64 offset_;
    qint64 length_;
    bool wantsInformation_;
};

} // namespace corvel::test
