#pragma once
// A companion command's forms: one table gives both its help (the 用法 lines)
// and what its command line may hold, so the two cannot say different things.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace qm {

// One piece of a form, in the order its usage line shows it.
struct FormPiece {
    enum Kind { Word, Argument, Option, OptionPair, Note };
    Kind kind = Word;
    const char *name =
        nullptr; // the word ("drugs|prescriptions": either), the argument, the option, the note
    const char *value = nullptr;  // what an option's value is called; none for a switch
    const char *second = nullptr; // the pair's second option and its value
    const char *secondValue = nullptr;
    bool optional = true;
    bool repeated = false; // an argument given any number of times
};

// A command word, or one of a few ("drugs|prescriptions"); always first.
FormPiece word(const char *words);
FormPiece argument(const char *name);                          // FILE
FormPiece optionalArgument(const char *name);                  // [DIR]
FormPiece arguments(const char *name);                         // NAME... : one or more
FormPiece optionalArguments(const char *name);                 // [name=value ...]
FormPiece flag(const char *name);                              // [--demo]
FormPiece option(const char *name, const char *value);         // [--clinic NAME]
FormPiece requiredOption(const char *name, const char *value); // --group GROUP
// [--from DAY --to DAY]: both, or neither.
FormPiece optionPair(const char *name, const char *value, const char *second, const char *secondValue);
FormPiece note(const char *text); // "< lines"

struct CommandForm {
    std::vector<FormPiece> pieces;
};

class CommandCall;

struct AdminCommand {
    const char *name;
    std::vector<CommandForm> forms;
    const char *description; // what it does, a few indented lines
    int (*run)(const CommandCall &call);
};

// What a command was given, read against the forms its first word picked.
class CommandCall {
  public:
    CommandCall(const AdminCommand &command, std::vector<const CommandForm *> forms, QString word,
                QStringList arguments, QHash<QString, QString> options);

    // The form's command word as given; empty for a form without one.
    const QString &word() const { return word_; }
    // The arguments after the word, in their order.
    const QStringList &arguments() const { return arguments_; }
    QString argument(qsizetype i) const { return arguments_.value(i); }
    bool isSet(const char *option) const;
    // The option's value; empty when it was not given.
    QString value(const char *option) const;
    // Says the usage of the forms the call was read against on the error
    // stream; gives the exit status 2.
    int usageError() const;
    // The command's name, for the argument list of a QCoreApplication.
    char *name() const { return name_.data(); }

  private:
    const AdminCommand &command_;
    std::vector<const CommandForm *> forms_;
    QString word_;
    QStringList arguments_;
    QHash<QString, QString> options_;
    mutable QByteArray name_;
};

// The command's usage line for a form: "init [--demo] [--clinic NAME]".
QString usageLine(const AdminCommand &command, const CommandForm &form);
// The command's usage lines and description on standard output (its --help).
void printCommandHelp(const AdminCommand &command);
// Reads the arguments after the command's name against its forms and runs
// it; a call no form takes gets its reason in Chinese and the usage (exit 2).
int runCommand(const AdminCommand &command, const QStringList &arguments);

} // namespace qm
