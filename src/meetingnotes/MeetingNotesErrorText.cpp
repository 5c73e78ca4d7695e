/*
 * Turns a caught exception into one line of text by rethrowing it and matching its type: the app's
 * own errors describe themselves, standard exceptions give what(), and the rest get a fixed text.
 */
#include "meetingnotes/MeetingNotesErrorText.h"

#include "api/APIError.h"
#include "foundation/AppError.h"
#include "foundation/DescribedError.h"
#include "notes/MeetingNotesStoreError.h"
#include "notes/NoteFileError.h"
#include "notes/workspace/WorkspaceStoreError.h"

namespace corvel::MeetingNotesErrorText {

QString describe(const std::exception_ptr& error, const UserDefaults& defaults) {
    // A null pointer gives a null string, unlike an unrecognised error, which gives "unknown
    // error".
    if (!error) {
        return {};
    }
    try {
        // The first handler that fits wins, so a type must stand above its base classes.
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.errorDescription(defaults);
    } catch (const NoteFileError& fileError) {
        return fileError.localizedDescription(defaults);
    } catch (const MeetingNotesStoreError& storeError) {
        return storeError.errorDescription(defaults);
    } catch (const WorkspaceStoreError& cacheError) {
        return cacheError.errorDescription();
    } catch (const AppError& appError) {
        return appError.errorDescription(defaults);
    } catch (const DescribedError& described) {
        return described.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace corvel::MeetingNotesErrorText
