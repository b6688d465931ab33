#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace qm {

// A shared library loaded the first time the program needs it rather than
// at every start: each library linked costs every start-up its loading and
// the look-ups of its symbols, before the login dialog can show. Its
// functions are defined in the program under their own names (QM_PASS_ON
// below) and pass each call on.
class LibraryOnDemand {
  public:
    // file: the library as the loader finds it ("libpq.so.5"), or a path.
    // The functions named here are looked up as it loads, so a child forked
    // after that calls them without the loader.
    explicit LibraryOnDemand(QByteArray file, std::initializer_list<const char *> eager = {});

    const QByteArray &file() const { return file_; }
    // Loads the library when not yet loaded; why it could not be, or empty.
    QString problem();
    // One of its functions, or null when the library could not be loaded.
    void *function(const char *name);
    // What to tell the user when it cannot be loaded: its name, the Debian
    // package that holds it and the loader's reason.
    QString missingText(const char *package);

  private:
    // The system's forms: loading, and one function of the loaded library.
    void load();
    static void *lookUp(void *handle, const char *name);

    const QByteArray file_;
    std::vector<std::pair<const char *, void *>> eager_;
    std::once_flag once_;
    void *handle_ = nullptr;
    QString problem_;
};

} // namespace qm

// Defines the library's function name with its result and parameters; each
// looks its real one up once, and gives fallback when the library is missing.
#define QM_PASS_ON(library, result, name, fallback, params, args)                                            \
    extern "C" result name params {                                                                          \
        static const auto real = reinterpret_cast<decltype(&name)>((library).function(#name));               \
        return real ? real args : fallback;                                                                  \
    }
#define QM_PASS_ON_VOID(library, name, params, args)                                                         \
    extern "C" void name params {                                                                            \
        static const auto real = reinterpret_cast<decltype(&name)>((library).function(#name));               \
        if (real)                                                                                            \
            real args;                                                                                       \
    }
