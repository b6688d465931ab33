#pragma once

#include <QString>

namespace qm {

// The program folder: where data.mdb, the settings file, Report/ and
// databackup/ live. Handed to whatever needs a path, so tests point a window
// at their own temporary folder without touching the process's environment.
class ProgramFolder {
  public:
    explicit ProgramFolder(QString dir);

    // The folder of the executable, unless QUENMORI_HOME names another. Only
    // the program's entry and the companion command ask the environment.
    static ProgramFolder fromEnvironment();

    const QString &dir() const { return dir_; }
    QString databasePath() const;
    QString settingsPath() const;
    QString reportDir() const;
    QString defaultTemplatePath() const;
    QString backupDir() const;
    // Where the import templates are kept.
    QString importTemplateDir() const;

  private:
    QString dir_;
};

} // namespace qm
