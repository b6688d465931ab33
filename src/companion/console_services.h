#pragma once
// The services a companion command hands to code written for the windows:
// nobody is there to answer, so messages go to the error stream.
#include "app/ini_file.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

namespace qm {

class ConsolePrompter : public Prompter {
  public:
    Button show(QWidget *, const Message &m) override {
        // One line a message, as scripts read them.
        QString text = m.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "quenmori-admin: %s\n", text.toLocal8Bit().constData());
        return (m.buttons & Ok) ? Ok : No;
    }
};

class SystemClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A day given on the command line, as YYYY-MM-DD; invalid otherwise.
inline QDate commandLineDay(const QString &text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// Says so on the error stream when the folder holds no database.
inline bool holdsDatabase(const ProgramFolder &folder) {
    // A server's database is looked for when the command connects.
    if (QFileInfo::exists(folder.databasePath()) || IniFile::of(folder).engine().server)
        return true;
    std::fprintf(stderr, "quenmori-admin: 找不到数据库文件 %s\n",
                 folder.databasePath().toLocal8Bit().constData());
    return false;
}

} // namespace qm
