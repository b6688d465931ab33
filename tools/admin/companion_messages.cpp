/*
 * Funnels the three kinds of failure into one writer, so each gets the same prefix, stream and
 * exit status 1.
 */
#include "companion_messages.h"

#include <cstdio>

namespace qm {

int failWith(const QString &text) {
    std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(text));
    return 1;
}

int failWith(const DbError &error) {
    return failWith(error.explained());
}

int failWith(const std::exception &error) {
    return failWith(QStringLiteral("命令未能完成，没有改变任何数据。\n") +
                    QString::fromLocal8Bit(error.what()));
}

} // namespace qm
