#pragma once

#include <QObject>
#include <QString>
#include <QTest>

#include <source_location>
#include <stdexcept>

namespace qm::test {

// Why no single control of that name and type is under root; empty when
// there is one. A window's controls carry the names its users' manuals
// give them, so tests find them by those names.
QString controlProblem(const QObject &root, const QString &name, const QMetaObject &type,
                       QObject **found = nullptr);

// Thrown after the failure is recorded, so the test stops at the line that
// asked for the control instead of running on with a null pointer.
struct MissingControl : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The control named name under root, of type T. Fails the running test at
// the caller's line when there is none, more than one, or one of another type.
template <class T>
T *control(const QObject &root, const char *name, std::source_location at = std::source_location::current()) {
    QObject *found = nullptr;
    const QString problem =
        controlProblem(root, QString::fromUtf8(name), std::remove_cv_t<T>::staticMetaObject, &found);
    if (!problem.isEmpty()) {
        const QByteArray text = problem.toUtf8();
        QTest::qFail(text.constData(), at.file_name(), int(at.line()));
        throw MissingControl(text.toStdString());
    }
    return static_cast<T *>(found);
}

} // namespace qm::test
