#pragma once

#include <QString>

namespace qm {

// The program folder: where data.mdb, the settings file, Report/ and
// databackup/ live. Handed to whatever needs a path, so tests point a window
// at their own temporary folder without touching the process's environment.
class ProgramFolder {
  public:
    // How the folder was found, for the messages that name it.
    enum class Source { Given, Home, Executable, Shared, UserData };

    explicit ProgramFolder(QString dir, Source source = Source::Given);

    // QUENMORI_HOME when set; else the executable's folder when it already
    // holds data.mdb (a copied, portable installation); else the folder the
    // accounts of a group share (quenmori-admin share) when it holds one;
    // else the user's data folder. Only the program's entry and the companion
    // command ask the environment; the choice itself is chooseProgramFolder().
    static ProgramFolder fromEnvironment();

    const QString &dir() const { return dir_; }
    Source source() const { return source_; }
    // Where the folder came from, in a clinic's words: "环境变量 QUENMORI_HOME 指定的文件夹" …
    QString sourceText() const;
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
    Source source_;
};

// The rule behind ProgramFolder::fromEnvironment(), apart from the process so
// it can be tested: home is QUENMORI_HOME (empty when unset), userDataDir the
// user's data folder for the program.
QString chooseProgramFolder(const QString &home, const QString &executableDir, const QString &userDataDir,
                            const QString &sharedDir = {});
ProgramFolder::Source chooseProgramFolderSource(const QString &home, const QString &executableDir,
                                                const QString &sharedDir = {});

// The file that names the folder a group of accounts shares, one line:
// QUENMORI_FOLDER_RECORD when set, else /etc/quenmori/folder. Every account
// reads it; only the administrator (root) writes it.
QString sharedFolderRecordPath();
// The folder that file names; empty when there is none.
QString recordedSharedFolder();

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
