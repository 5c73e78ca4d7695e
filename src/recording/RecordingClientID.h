#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

namespace corvel {

// The client identifier of a recording, under which the service, the pending meeting and the
// active-recording marker know it. It is not stored beside the audio: every part that holds only
// the file derives it again from the file's base name.
namespace RecordingClientID {

// A base name that is a canonical UUID (36 characters, either case) is that UUID; any other base
// name gives a stable name-based UUID: the first 16 bytes of SHA-256 over the name's UTF-8 bytes
// (unnormalised, no namespace), stamped with version 5 and the RFC 4122 variant. Pure and
// thread-safe; the same name gives the same identifier on every machine.
QUuid clientID(QStringView baseName);

// The client identifier of the recording file at `path`, from its base name.
QUuid clientIDOfFile(const QString& path);

} // namespace RecordingClientID

} // namespace corvel
