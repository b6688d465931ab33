#pragma once

#include <QString>

namespace qm {

// The program folder: where data.mdb, the settings file, Report/ and
// databackup/ live. Handed to whatever needs a path, so tests point a window
// at their own temporary folder without touching the process's environment.
class ProgramFolder {
  public:
    explicit ProgramFolder(QString dir);

    // QUENMORI_HOME when set; else the executable's folder when it already
    // holds data.mdb (a copied, portable installation); else the user's data
    // folder. Only the program's entry and the companion command ask the
    // environment; the choice itself is chooseProgramFolder().
    static ProgramFolder fromEnvironment();

    const QString &dir() const { return dir_; }
    QString databasePath() const;
    QString settingsPath() const;
    QString reportDir() const;
    QString defaultTemplatePath() const;
    QString backupDir() const;
    // The PDF copies of printed slips, a folder per month.
    QString printArchiveDir() const;
    // Where the import templates are kept.
    QString importTemplateDir() const;

  private:
    QString dir_;
};

// The rule behind ProgramFolder::fromEnvironment(), apart from the process so
// it can be tested: home is QUENMORI_HOME (empty when unset), userDataDir the
// user's data folder for the program.
QString chooseProgramFolder(const QString &home, const QString &executableDir, const QString &userDataDir);

// The user's data folder for the program (~/.local/share/Quenmori), whether
// or not the process has an application object.
QString userDataFolder();

// Files every program folder starts from (the default print template, the
// import templates): share/quenmori beside the executable's bin/, i.e.
// /usr/share/quenmori when installed, build/share/quenmori in a build tree.
QString sharedFilesDir();

// The program's own modules, loaded when first needed (the takings window,
// the print preview): lib/<architecture>/quenmori beside the executable's
// bin/, i.e. /usr/lib/x86_64-linux-gnu/quenmori when installed on amd64,
// the same under build/ in a build tree.
QString programModulesDir();

} // namespace qm
