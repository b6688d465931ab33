/*
 * Looks a control up by object name and explains in words why there is not exactly one of the
 * wanted type.
 */
#include "support/controls.h"

namespace qm::test {

QString controlProblem(const QObject &root, const QString &name, const QMetaObject &type, QObject **found) {
    // Searches all levels below root, but not root itself.
    const QList<QObject *> named = root.findChildren<QObject *>(name);
    const QString where = QStringLiteral("under %1 (%2)")
                              .arg(root.objectName(), QString::fromLatin1(root.metaObject()->className()));
    if (named.isEmpty())
        return QStringLiteral("no control named %1 %2").arg(name, where);
    if (named.size() > 1)
        return QStringLiteral("%1 controls named %2 %3").arg(named.size()).arg(name, where);
    QObject *only = named.first();
    // A class derived from the wanted type passes too.
    if (!type.cast(only))
        return QStringLiteral("control %1 %2 is a %3, not a %4")
            .arg(name, where, QString::fromLatin1(only->metaObject()->className()),
                 QString::fromLatin1(type.className()));
    // Written only on success; otherwise the caller's pointer stays as it was.
    if (found)
        *found = only;
    return {};
}

} // namespace qm::test
