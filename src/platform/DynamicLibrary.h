#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// A shared library opened by its soname at run time rather than linked into the program. It is never
// closed: code from it (a decoder, a calendar call on a worker) may run until the process ends, so
// copies only name the same open library. Functions are looked up in the library and in the libraries
// it brought with it.
class DynamicLibrary final {
public:
    // Opens the library and its own dependencies, binding every symbol now; a failed open leaves
    // isOpen() false and error() saying why.
    explicit DynamicLibrary(const char* soname);

    bool isOpen() const { return handle_ != nullptr; }
    // The loader's reason the open failed, else the soname when it gave none; empty when open.
    const QString& error() const { return error_; }

    // Points `target` at the function `name`, or sets it to nullptr and adds the name to `missing`.
    template <typename Function>
    void resolve(const char* name, Function& target, QStringList& missing) const {
        target = reinterpret_cast<Function>(symbol(name));
        if (target == nullptr) {
            missing.append(QString::fromLatin1(name));
        }
    }

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
    QString error_;
};

} // namespace corvel
