/*
 * Matches a command line against the forms a command declares, each a list of pieces. runCommand
 * picks the forms by their leading word, parses with the options of all of them together, then
 * looks for a form that fits the arguments and options given and passes a CommandCall to the
 * command's run function. The usage text is made from the same pieces, so a changed form alters
 * both the parsing and the help. A call that fits no form prints the usage and gives 2.
 */
#include "companion/command_line.h"

#include <QCommandLineParser>
#include <QSet>

#include <algorithm>

namespace qm {

FormPiece word(const char *words) {
    return {.kind = FormPiece::Word, .name = words, .optional = false};
}

FormPiece argument(const char *name) {
    return {.kind = FormPiece::Argument, .name = name, .optional = false};
}

// Leaves `optional` at the default of FormPiece, where argument() turns it off.
FormPiece optionalArgument(const char *name) {
    return {.kind = FormPiece::Argument, .name = name};
}

FormPiece arguments(const char *name) {
    return {.kind = FormPiece::Argument, .name = name, .optional = false, .repeated = true};
}

FormPiece optionalArguments(const char *name) {
    return {.kind = FormPiece::Argument, .name = name, .repeated = true};
}

// Sets no value, which is how optionsOf and optionText tell a flag from an option that takes one.
FormPiece flag(const char *name) {
    return {.kind = FormPiece::Option, .name = name};
}

FormPiece option(const char *name, const char *value) {
    return {.kind = FormPiece::Option, .name = name, .value = value};
}

FormPiece requiredOption(const char *name, const char *value) {
    return {.kind = FormPiece::Option, .name = name, .value = value, .optional = false};
}

// The two options go together: formTakes refuses a form when only one of them is given.
FormPiece optionPair(const char *name, const char *value, const char *second, const char *secondValue) {
    return {.kind = FormPiece::OptionPair,
            .name = name,
            .value = value,
            .second = second,
            .secondValue = secondValue};
}

// Appears in the usage line only; formTakes passes over it.
FormPiece note(const char *text) {
    return {.kind = FormPiece::Note, .name = text};
}

namespace {

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString optionText(const char *name, const char *value) {
    QString written = QStringLiteral("--") + text(name);
    if (value)
        written += u' ' + text(value);
    return written;
}

// In brackets when it may be left out.
QString bracketed(const QString &inner, bool optional) {
    return optional ? u'[' + inner + u']' : inner;
}

// Repeated arguments are written "FILE..." when one is needed and "[FILE ...]" when none is.
QString pieceText(const FormPiece &piece) {
    switch (piece.kind) {
    case FormPiece::Word:
    case FormPiece::Note:
        return text(piece.name);
    case FormPiece::Argument:
        if (piece.repeated)
            return piece.optional ? bracketed(text(piece.name) + QStringLiteral(" ..."), true)
                                  : text(piece.name) + QStringLiteral("...");
        return bracketed(text(piece.name), piece.optional);
    case FormPiece::Option:
        return bracketed(optionText(piece.name, piece.value), piece.optional);
    case FormPiece::OptionPair:
        return bracketed(
            optionText(piece.name, piece.value) + u' ' + optionText(piece.second, piece.secondValue), true);
    }
    return {};
}

// Every option a form names, with whether it takes a value.
QHash<QString, bool> optionsOf(const CommandForm &form) {
    QHash<QString, bool> options;
    for (const FormPiece &piece : form.pieces) {
        if (piece.kind == FormPiece::Option || piece.kind == FormPiece::OptionPair)
            options.insert(text(piece.name), piece.value != nullptr);
        if (piece.kind == FormPiece::OptionPair)
            options.insert(text(piece.second), piece.secondValue != nullptr);
    }
    return options;
}

// Gives a pointer into the form, valid while the form's pieces are unchanged, or null when the
// form has no word.
const FormPiece *wordOf(const CommandForm &form) {
    const auto found = std::find_if(form.pieces.begin(), form.pieces.end(),
                                    [](const FormPiece &p) { return p.kind == FormPiece::Word; });
    return found == form.pieces.end() ? nullptr : &*found;
}

// A word piece may name alternatives: "push|pull" takes either. Each is compared whole, so "pru"
// does not match "prune".
bool wordMatches(const FormPiece &piece, const QString &given) {
    return text(piece.name).split(u'|').contains(given);
}

void printUsage(const AdminCommand &command, const std::vector<const CommandForm *> &forms, std::FILE *out) {
    const char *prefix = "用法：";
    for (const CommandForm *form : forms) {
        std::fprintf(out, "%squenmori-admin %s\n", prefix, usageLine(command, *form).toUtf8().constData());
        prefix = "      "; // as wide as the prefix on a terminal
    }
}

// The forms whose word the call begins with; without one, those that have none.
std::vector<const CommandForm *> formsFor(const AdminCommand &command, const QStringList &arguments) {
    // Forms with and without a word are never returned together. For audit, "prune" first picks
    // the prune form; "foo" first falls back to the listing form, which formTakes then refuses for
    // its extra argument. The word counts only as the very first argument, ahead of any option.
    std::vector<const CommandForm *> withWord, withoutWord;
    for (const CommandForm &form : command.forms) {
        const FormPiece *piece = wordOf(form);
        if (!piece)
            withoutWord.push_back(&form);
        else if (!arguments.isEmpty() && wordMatches(*piece, arguments.first()))
            withWord.push_back(&form);
    }
    return withWord.empty() ? withoutWord : withWord;
}

// An option as given, its dashes and any "=value" taken off.
QString optionName(const QString &given) {
    // For "--from=2024-01-01" the start is 2 and the equals sign is at 6, so the four characters
    // "from" remain. Without an equals sign, a length of -1 takes the rest.
    qsizetype start = 0;
    while (start < given.size() && given[start] == u'-')
        ++start;
    const qsizetype equals = given.indexOf(u'=', start);
    return given.mid(start, equals < 0 ? -1 : equals - start);
}

// Why the parser refused the call, in the clinic's words.
QString refusal(const QCommandLineParser &parser, const QStringList &arguments,
                const QHash<QString, bool> &known) {
    // Walks the arguments again to find the first one that explains the refusal, since the
    // parser's own text is not in the clinic's wording. That text is used only when the walk finds
    // nothing.
    const QStringList unknown = parser.unknownOptionNames();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &given = arguments[i];
        // After a bare "--" everything is an argument, not an option.
        if (given == QLatin1String("--"))
            break;
        if (!given.startsWith(u'-') || given.size() == 1)
            continue;
        const QString name = optionName(given);
        if (unknown.contains(name))
            return QStringLiteral("没有“%1”这个选项").arg(given.section(u'=', 0, 0));
        if (!known.contains(name))
            continue;
        const bool takesValue = known.value(name);
        // A value can be missing only at the very end, because otherwise the next argument is
        // taken as the value.
        if (takesValue && !given.contains(u'=') && i + 1 == arguments.size())
            return QStringLiteral("选项 --%1 后面应写出它的值").arg(name);
        if (!takesValue && given.contains(u'='))
            return QStringLiteral("选项 --%1 不带值").arg(name);
        // A value is the next argument, whatever it looks like.
        if (takesValue && !given.contains(u'='))
            ++i;
    }
    return QStringLiteral("命令行不对：") + parser.errorText();
}

// Whether the form takes what was given; the word has been taken off.
bool formTakes(const CommandForm &form, const QStringList &arguments, const QSet<QString> &given) {
    const QHash<QString, bool> options = optionsOf(form);
    // The parser accepted the options of all picked forms, so one that belongs to another form has
    // to be ruled out here.
    for (const QString &name : given)
        if (!options.contains(name))
            return false;
    qsizetype least = 0, most = 0;
    for (const FormPiece &piece : form.pieces) {
        switch (piece.kind) {
        case FormPiece::Argument:
            least += piece.optional ? 0 : 1;
            // -1 means no upper limit and stays so for later pieces. One plain argument followed
            // by a required repeated one gives least 2 and most -1.
            most = piece.repeated || most < 0 ? -1 : most + 1;
            break;
        case FormPiece::Option:
            if (!piece.optional && !given.contains(text(piece.name)))
                return false;
            break;
        case FormPiece::OptionPair:
            if (given.contains(text(piece.name)) != given.contains(text(piece.second)))
                return false;
            break;
        default:
            break;
        }
    }
    return arguments.size() >= least && (most < 0 || arguments.size() <= most);
}

} // namespace

// Keeps the picked forms so that usageError can show just those the call could have meant.
CommandCall::CommandCall(const AdminCommand &command, std::vector<const CommandForm *> forms, QString word,
                         QStringList arguments, QHash<QString, QString> options)
    : command_(command), forms_(std::move(forms)), word_(std::move(word)), arguments_(std::move(arguments)),
      options_(std::move(options)), name_(command.name) {}

bool CommandCall::isSet(const char *option) const {
    return options_.contains(text(option));
}

// Empty both for an option left out and for a flag, so isSet is needed to tell whether it was
// given.
QString CommandCall::value(const char *option) const {
    return options_.value(text(option));
}

// Returns 2 for the caller to pass on as the exit code, apart from the 1 the commands use for
// failed work.
int CommandCall::usageError() const {
    printUsage(command_, forms_, stderr);
    std::fputs(command_.description, stderr);
    return 2;
}

QString usageLine(const AdminCommand &command, const CommandForm &form) {
    QStringList words{text(command.name)};
    for (const FormPiece &piece : form.pieces)
        words << pieceText(piece);
    return words.join(u' ');
}

// Shows every form, and on standard output, because here the help is the result.
void printCommandHelp(const AdminCommand &command) {
    std::vector<const CommandForm *> forms;
    for (const CommandForm &form : command.forms)
        forms.push_back(&form);
    printUsage(command, forms, stdout);
    std::fputs(command.description, stdout);
}

int runCommand(const AdminCommand &command, const QStringList &arguments) {
    const std::vector<const CommandForm *> forms = formsFor(command, arguments);
    // Happens when every form needs a word and the call begins with none of them, as in a bare
    // "cautions"; all forms are shown then.
    if (forms.empty()) {
        std::vector<const CommandForm *> all;
        for (const CommandForm &form : command.forms)
            all.push_back(&form);
        return CommandCall(command, all, {}, {}, {}).usageError();
    }
    // Every option of the picked forms is read; which form takes them is
    // settled after.
    QHash<QString, bool> known;
    for (const CommandForm *form : forms)
        known.insert(optionsOf(*form));
    QCommandLineParser parser;
    // Makes "-from" mean the same as "--from"; by default Qt would read it as the short options f,
    // r, o and m.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        parser.addOption(it.value() ? QCommandLineOption(it.key(), QString(), QStringLiteral("value"))
                                    : QCommandLineOption(it.key()));
    // Built before parsing so that each refusal below prints the same usage.
    const CommandCall refused(command, forms, {}, {}, {});
    // The parser skips the first entry as the program's name, so the command's name fills that
    // place. Unlike process(), parse() returns on an error and leaves the message and exit code to
    // this function.
    if (!parser.parse(QStringList{text(command.name)} + arguments)) {
        std::fprintf(stderr, "quenmori-admin: %s\n", refusal(parser, arguments, known).toUtf8().constData());
        return refused.usageError();
    }
    QHash<QString, QString> values;
    QSet<QString> given;
    for (const QString &name : parser.optionNames()) {
        // The parser lists a repeated option once per occurrence, and value() would give just the
        // last one, so a repeat is refused instead of dropping a value.
        if (given.contains(name)) {
            std::fprintf(stderr, "quenmori-admin: 选项 --%s 只能给一次\n", name.toUtf8().constData());
            return refused.usageError();
        }
        given.insert(name);
        values.insert(name, parser.value(name));
    }
    QStringList positional = parser.positionalArguments();
    QString word;
    // Looking at the first form is enough, because formsFor returns forms that all have a word or
    // all have none. The word is taken off before formTakes counts the arguments.
    if (wordOf(*forms.front()) && !positional.isEmpty())
        word = positional.takeFirst();
    // The first form that fits decides that the command runs, and the command runs once at most.
    // It is not told which form fitted, so it has to look at the word and options itself.
    for (const CommandForm *form : forms) {
        if (formTakes(*form, positional, given))
            return command.run(CommandCall(command, forms, word, positional, values));
    }
    return refused.usageError();
}

} // namespace qm
