/*
 * Keeps typed preference values in memory under a read-write lock and mirrors them to one JSON
 * file. A change is brought to a small set of types by normalized(), stored, marked dirty and
 * announced; a zero-delay timer then hands save() to a single writer thread, which encodes a
 * snapshot and replaces the file. Reads never touch the disk, because load() fills the map once,
 * in the constructor. values_ and dirty_ are shared between threads and change only under the
 * lock. An empty filePath_ means a store that lives in memory only, for which no save is
 * scheduled.
 */
#include "foundation/UserDefaults.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/SerialWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QReadLocker>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QWriteLocker>

#include <cmath>
#include <limits>

namespace corvel {
namespace {

// Far above what preferences and small state take (a few kilobytes), and small enough to read and
// parse within a frame. A larger file, or one that is not a regular file (a named pipe would block
// the open), is refused unread.
constexpr qint64 kMaxSettingsFileBytes = 512 * 1024;

// On disk every value is a one-member object naming its type, so that 1, 1.0 and true stay apart:
// {"appLanguage": {"string": "en"}, "launchCount": {"integer": 3}, "flags": {"array": [{"bool": true}]}}
constexpr QStringView kBool = u"bool";
constexpr QStringView kInteger = u"integer";
constexpr QStringView kDouble = u"double";
constexpr QStringView kString = u"string";
constexpr QStringView kDate = u"date";
constexpr QStringView kData = u"data";
constexpr QStringView kArray = u"array";
constexpr QStringView kDictionary = u"dictionary";

// ULongLong and ULong are listed too, so normalized() has to check their range before it asks
// here.
bool isIntegerType(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Brings an accepted value into the one form the store keeps; nullopt for types it cannot keep.
std::optional<QVariant> normalized(const QVariant& value) {
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        return QVariant(value.toBool());
    }
    // Handled ahead of the general integer path, where the conversion would wrap:
    // 18446744073709551615 would be kept as -1. Values above 9223372036854775807 are refused
    // instead.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        bool ok = false;
        const qulonglong unsignedValue = value.toULongLong(&ok);
        if (!ok || unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return QVariant(static_cast<qlonglong>(unsignedValue));
    }
    if (isIntegerType(type)) {
        return QVariant(value.toLongLong());
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        return QVariant(value.toDouble());
    }
    if (type == QMetaType::QString) {
        return value;
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            return std::nullopt;
        }
        return QVariant(date.toUTC());
    }
    if (type == QMetaType::QByteArray) {
        return value;
    }
    // A string list is kept as a plain list of strings, so encode() and stringArray() have only
    // one list type to deal with.
    if (type == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& text : value.toStringList()) {
            list.append(text);
        }
        return QVariant(list);
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            auto kept = normalized(element);
            // One unsupported element refuses the whole list, at whatever depth, so a stored list
            // never has silent gaps. Maps below follow the same rule.
            if (!kept) {
                return std::nullopt;
            }
            list.append(*kept);
        }
        return QVariant(list);
    }
    if (type == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto kept = normalized(it.value());
            if (!kept) {
                return std::nullopt;
            }
            map.insert(it.key(), *kept);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// Equal values of the same kind; 1 and true differ.
bool sameValue(const QVariant& a, const QVariant& b) {
    // QVariant's own == converts between number types, so without the type test a change from 1 to
    // 1.0 would look like no change and be skipped.
    return a.metaType() == b.metaType() && a == b;
}

// Expects a value that normalized() has passed, whose possible types are the cases below. Another
// type would come out as an empty object, which decode() refuses. Lists and maps are tagged at
// each level: a list of 1 and "a" becomes {"array": [{"integer": 1}, {"string": "a"}]}.
QJsonObject encode(const QVariant& value) {
    QJsonObject tagged;
    switch (value.typeId()) {
    case QMetaType::Bool:
        tagged.insert(kBool, value.toBool());
        break;
    case QMetaType::LongLong:
        tagged.insert(kInteger, QJsonValue(value.toLongLong()));
        break;
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity; keep them as text so they survive a round trip.
        if (std::isfinite(number)) {
            tagged.insert(kDouble, number);
        } else {
            tagged.insert(kDouble, std::isnan(number)
                                       ? QStringLiteral("nan")
                                       : (number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")));
        }
        break;
    }
    case QMetaType::QString:
        tagged.insert(kString, value.toString());
        break;
    case QMetaType::QDateTime:
        tagged.insert(kDate, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        break;
    case QMetaType::QByteArray:
        tagged.insert(kData, QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList()) {
            array.append(encode(element));
        }
        tagged.insert(kArray, array);
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.insert(it.key(), encode(it.value()));
        }
        tagged.insert(kDictionary, object);
        break;
    }
    default:
        break;
    }
    return tagged;
}

std::optional<QVariant> decode(const QJsonValue& json) {
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject tagged = json.toObject();
    // Exactly one member: begin() below needs one to exist, and two tags would leave the type
    // open.
    if (tagged.size() != 1) {
        return std::nullopt;
    }
    const QString tag = tagged.begin().key();
    const QJsonValue inner = tagged.begin().value();
    // The tag and the kind of the inner value must agree; {"bool": 1} matches no branch and ends
    // at the final nullopt.
    if (tag == kBool && inner.isBool()) {
        return QVariant(inner.toBool());
    }
    if (tag == kInteger && inner.isDouble()) {
        const QVariant number = inner.toVariant();
        // JSON has a single number kind, so the variant's type tells whether it was whole:
        // {"integer": 1.5} arrives as a double and is refused, not rounded.
        if (number.typeId() != QMetaType::LongLong) {
            return std::nullopt;
        }
        return number;
    }
    // A stored 1.0 may stand in the file as a bare 1; the tag, not the digits, makes it a double
    // again.
    if (tag == kDouble && inner.isDouble()) {
        return QVariant(inner.toDouble());
    }
    if (tag == kDouble && inner.isString()) {
        const QString text = inner.toString();
        if (text == u"nan") {
            return QVariant(std::nan(""));
        }
        if (text == u"inf") {
            return QVariant(std::numeric_limits<double>::infinity());
        }
        if (text == u"-inf") {
            return QVariant(-std::numeric_limits<double>::infinity());
        }
        return std::nullopt;
    }
    if (tag == kString && inner.isString()) {
        return QVariant(inner.toString());
    }
    if (tag == kDate && inner.isString()) {
        const QDateTime date = QDateTime::fromString(inner.toString(), Qt::ISODateWithMs);
        if (!date.isValid()) {
            return std::nullopt;
        }
        return QVariant(date.toUTC());
    }
    if (tag == kData && inner.isString()) {
        // Without the abort option Qt skips characters outside the Base64 alphabet, and a damaged
        // text would decode to wrong bytes.
        auto bytes = QByteArray::fromBase64Encoding(inner.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) {
            return std::nullopt;
        }
        return QVariant(*bytes);
    }
    if (tag == kArray && inner.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : inner.toArray()) {
            auto value = decode(element);
            // A single unreadable element discards the whole list, and with it the top-level value
            // that holds it.
            if (!value) {
                return std::nullopt;
            }
            list.append(*value);
        }
        return QVariant(list);
    }
    if (tag == kDictionary && inner.isObject()) {
        QVariantMap map;
        const QJsonObject object = inner.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto value = decode(it.value());
            if (!value) {
                return std::nullopt;
            }
            map.insert(it.key(), *value);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// The reading of a text as a flag: leading white space, an optional sign and zeros are skipped; then
// Y, y, T, t or a digit 1-9 means true.
bool textAsBool(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        ++i;
    }
    while (i < text.size() && text.at(i) == u'0') {
        ++i;
    }
    // Nothing is left after the zeros, as with "0" or "-000". By contrast " +07" stops at the 7
    // and "0yes" at the y, and both are true.
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Leading white space, an optional sign, then decimal digits; anything else ends the number.
qint64 textAsInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    // The slice starts at the sign, so " -42px" is cut to "-42" before conversion.
    qsizetype end = i;
    if (end < text.size() && (text.at(end) == u'+' || text.at(end) == u'-')) {
        ++end;
    }
    // isDigit() also accepts the digits of other scripts; the bound of 128 keeps the scan to 0-9.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128) {
        ++end;
    }
    bool ok = false;
    const qint64 value = QStringView(text).mid(i, end - i).toLongLong(&ok);
    // A lone sign, a text without leading digits or a number that does not fit 64 bits gives 0,
    // not the nearest limit.
    return ok ? value : 0;
}

} // namespace

// Without a path writer_ stays unset; scheduleSave() and flush() return before they would need it.
UserDefaults::UserDefaults(QObject* parent)
    : QObject(parent) {}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , filePath_(filePath) {
    // An interval of 0 fires when control returns to the event loop, so a burst of changes made in
    // one go ends in a single save.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(0);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { writer_->post([this] { save(); }); });
    load();
    writer_ = std::make_unique<SerialWorker>(QStringLiteral("user-defaults"));
}

UserDefaults::~UserDefaults() {
    // flush() waits for its own task, which runs after the saves queued before it, so none of
    // those still uses the members when they are destroyed.
    flush();
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/user-defaults.json";
}

QVariant UserDefaults::value(const QString& key) const {
    QReadLocker locker(&lock_);
    // A missing key gives an invalid QVariant, which the typed getters below turn into nullopt,
    // false or 0. They work on this copy after the lock is released.
    return values_.value(key);
}

bool UserDefaults::contains(const QString& key) const {
    QReadLocker locker(&lock_);
    return values_.contains(key);
}

QStringList UserDefaults::keys() const {
    QReadLocker locker(&lock_);
    QStringList result = values_.keys();
    result.sort();
    return result;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant stored = value(key);
    // The getters that return an optional do not convert: a stored integer 3 is not a string here.
    // boolValue(), integerValue() and doubleValue() do convert between kinds.
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return stored.toString();
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList result;
    for (const QVariant& element : stored.toList()) {
        // One element that is not a string gives nullopt for the whole list, while a stored empty
        // list gives an empty list.
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        result.append(element.toString());
    }
    return result;
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    return stored.toList();
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return stored.toMap();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return stored.toByteArray();
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QDateTime) {
        return std::nullopt;
    }
    return stored.toDateTime();
}

// A number is true when it is not zero and a text goes by textAsBool(). Dates, data, lists, maps
// and missing keys give false.
bool UserDefaults::boolValue(const QString& key) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::LongLong:
        return stored.toLongLong() != 0;
    case QMetaType::Double:
        return stored.toDouble() != 0.0;
    case QMetaType::QString:
        return textAsBool(stored.toString());
    default:
        return false;
    }
}

qint64 UserDefaults::integerValue(const QString& key) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return stored.toLongLong();
    case QMetaType::Double: {
        const double number = stored.toDouble();
        // The bounds are 2 to the power 63 and its negative. The upper one is already outside
        // qint64, hence >=, while the lower one still fits. Casting a double outside this range is
        // undefined in C++. Within it the fraction is dropped: 2.9 gives 2.
        if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18) {
            return 0;
        }
        return static_cast<qint64>(number);
    }
    case QMetaType::QString:
        return textAsInteger(stored.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleValue(const QString& key) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        return static_cast<double>(stored.toLongLong());
    case QMetaType::Double:
        return stored.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        // Here the whole trimmed text must be a number: "3.5kg" gives 0.0, while integerValue()
        // reads the leading 3 of the same text.
        const double number = stored.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    default:
        return 0.0;
    }
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    // An invalid QVariant means removal, and this reports success even when the key was not there.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const auto kept = normalized(value);
    if (!kept) {
        AppLogger::lifecycle().error(LogLine(u"user_defaults.unsupported_value")
                                         .field(u"key", key)
                                         .field(u"type", QString::fromLatin1(value.typeName())));
        return false;
    }
    {
        QWriteLocker locker(&lock_);
        auto it = values_.find(key);
        // An equal value causes neither a save nor a signal, so a slot that writes the same value
        // back does not start a loop.
        if (it != values_.end() && sameValue(it.value(), *kept)) {
            return true;
        }
        values_.insert(key, *kept);
        // Set under the same lock as the value, so save() cannot see the new value without also
        // seeing that it needs writing.
        dirty_ = true;
    }
    // Comes after the lock is released: a directly connected slot runs inside the emit and may
    // call back into the store.
    scheduleSave();
    Q_EMIT changed(key);
    return true;
}

void UserDefaults::remove(const QString& key) {
    {
        QWriteLocker locker(&lock_);
        // Removing an absent key changes nothing, so no save and no signal follow.
        if (values_.remove(key) == 0) {
            return;
        }
        dirty_ = true;
    }
    scheduleSave();
    Q_EMIT changed(key);
}

void UserDefaults::scheduleSave() {
    if (filePath_.isEmpty()) {
        return;
    }
    // A QTimer can be started only from the thread it lives in, so a change made on another thread
    // is passed over as a queued call.
    if (QThread::currentThread() == thread()) {
        saveTimer_.start();
    } else {
        QMetaObject::invokeMethod(
            this, [this] { saveTimer_.start(); }, Qt::QueuedConnection);
    }
}

// Blocks until the current state is written or the write has failed, and returns which. It must
// not be called on the writer thread, which would then wait for a task that only it can run.
bool UserDefaults::flush() {
    if (filePath_.isEmpty()) {
        return true;
    }
    saveTimer_.stop();
    // On the writer thread, after the writes already queued there, so an older state never
    // lands after this one.
    bool written = false;
    // The task holds references to these locals; they stay alive because acquire() returns only
    // after the task has released the semaphore.
    QSemaphore done;
    writer_->post([this, &written, &done] {
        written = save();
        done.release();
    });
    done.acquire();
    return written;
}

bool UserDefaults::save() {
    QJsonObject root;
    {
        QWriteLocker locker(&lock_);
        // An earlier task may already have written the latest values, so having nothing dirty
        // counts as written.
        if (!dirty_) {
            return true;
        }
        for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
            root.insert(it.key(), encode(it.value()));
        }
        // Cleared together with the snapshot and before the write, so a change made while the file
        // is being written marks the store dirty again. The lock ends here, and readers do not
        // wait for the disk.
        dirty_ = false;
    }
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    const std::optional<AtomicFileWriter::Failure> failure =
        AtomicFileWriter::replace(filePath_, QJsonDocument(root).toJson(QJsonDocument::Indented));
    const bool written = !failure;
    if (!written) {
        AppLogger::lifecycle().error(LogLine(u"user_defaults.save_failed")
                                         .field(u"path", filePath_)
                                         .field(u"error", failure->message));
        QWriteLocker locker(&lock_);
        dirty_ = true; // try again with the next change or at destruction
    }
    return written;
}

void UserDefaults::load() {
    const QFileInfo info(filePath_);
    // No file yet is not an error: the store starts empty, and filePath_ stays set, so the first
    // change creates the file.
    if (!info.exists()) {
        return;
    }
    // A refused file is left alone for good: the store keeps this run's values in memory only, as if
    // it had no file, so nothing ever writes the defaults over it.
    const auto refuse = [this, &info](qint64 bytes) {
        AppLogger::lifecycle().error(LogLine(u"user_defaults.file_refused")
                                         .field(u"path", filePath_)
                                         .field(u"regular", info.isFile())
                                         .field(u"bytes", bytes)
                                         .field(u"limit", kMaxSettingsFileBytes)
                                         .explain(u"starting with empty defaults; the file is kept and "
                                                  u"this run's changes are not written"));
        // Cleared only after the log line has used it. From here on scheduleSave() and flush()
        // return at once.
        filePath_.clear();
    };
    // Checked before opening: a named pipe would block the open, a huge file the read and parse.
    if (!info.isFile() || info.size() > kMaxSettingsFileBytes) {
        refuse(info.size());
        return;
    }
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogger::lifecycle().error(LogLine(u"user_defaults.load_failed")
                                         .field(u"path", filePath_)
                                         .field(u"error", file.errorString())
                                         .explain(u"starting with empty defaults"));
        return;
    }
    // Never more than the limit, whatever the file grew to since it was measured.
    const QByteArray bytes = file.read(kMaxSettingsFileBytes + 1);
    // One byte more than the limit was asked for, so a result of 524289 bytes shows that the file
    // is too large without reading the rest.
    if (bytes.size() > kMaxSettingsFileBytes) {
        refuse(bytes.size());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A top-level array parses without an error, so being an object is a separate test.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        AppLogger::lifecycle().error(LogLine(u"user_defaults.load_failed")
                                         .field(u"path", filePath_)
                                         .field(u"error", parseError.error != QJsonParseError::NoError
                                                              ? parseError.errorString()
                                                              : QStringLiteral("not an object"))
                                         .explain(u"starting with empty defaults"));
        return;
    }
    const QJsonObject root = document.object();
    QWriteLocker locker(&lock_);
    for (auto it = root.begin(); it != root.end(); ++it) {
        // Each key stands alone: an unreadable value is logged and left out, and the others still
        // load.
        if (auto stored = decode(it.value())) {
            values_.insert(it.key(), *stored);
        } else {
            AppLogger::lifecycle().error(
                LogLine(u"user_defaults.value_dropped").field(u"key", it.key()).explain(u"unreadable value"));
        }
    }
}

} // namespace corvel
