// Writes the database kept in tests/fixtures for the current schema version:
//   make_schema_fixture tests/fixtures/schema-vN.mdb
#include "store/schema_upgrades.h"
#include "support/schema_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

// Writes the database with makeSchemaFixture to the one path given. A wrong argument count exits
// with 2 before anything is written, and an exception exits with 1 and its message on stderr.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_schema_fixture tests/fixtures/%s\n",
                     qPrintable(qm::test::schemaFixtureName(qm::kSchemaVersion)));
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Another file name earns only a note on stderr: the database is still written to the path as
    // given, and the exit code stays 0.
    if (QFileInfo(path).fileName() != qm::test::schemaFixtureName(qm::kSchemaVersion))
        std::fprintf(stderr, "note: this program writes version %d, kept as %s\n", qm::kSchemaVersion,
                     qPrintable(qm::test::schemaFixtureName(qm::kSchemaVersion)));
    try {
        qm::test::makeSchemaFixture(path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_schema_fixture: %s\n", e.what());
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return 0;
}
