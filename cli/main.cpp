/*
 * Turns a command line into one call of a command's run function, whose result becomes the exit
 * code. main() answers the usage, help and version requests first, then looks the command up in
 * the list from commands() and lets parse() sort the remaining arguments into an Invocation. The
 * same Command entries feed the lookup, the help texts and the argument checks. Help that was
 * asked for goes to standard output, complaints about bad usage to standard error.
 */
#include "cli/Commands.h"
#include "core/TextRules.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

using namespace kavrel::cli;

namespace {

// The match is exact and case-sensitive; null means there is no such command. The result points
// into the list that commands() returns, so it is valid only as long as that list.
const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

void printUsage(QTextStream& s)
{
    s << "Usage: kavrel-cli COMMAND [options] FILE...\n"
         "       kavrel-cli COMMAND --help\n"
         "       kavrel-cli --version\n"
         "\n"
         "Commands:\n";
    // leftJustified() pads but does not cut, so a name longer than ten characters is shown whole
    // and only pushes its summary to the right.
    for (const Command& c : commands())
        s << "  " << QString::fromLatin1(c.name).leftJustified(10) << ' ' << c.summary << '\n';
    s << "\n"
         "Options may stand before or after the file names; -- ends the options.\n"
         "Exit codes: 0 done, 1 input that cannot be read, 2 bad usage.\n";
}

void printCommandHelp(QTextStream& s, const Command& c)
{
    s << "Usage: kavrel-cli " << c.name;
    if (c.arguments && *c.arguments)
        s << ' ' << c.arguments;
    if (!c.options.empty())
        s << " [options]";
    s << "\n\n" << c.summary << '\n';
    if (c.description && *c.description)
        s << '\n' << c.description << '\n';
    if (!c.options.empty()) {
        s << "\nOptions:\n";
        for (const Option& o : c.options) {
            QString left = QStringLiteral("--") + QLatin1String(o.name);
            // An option called "out" with the value name "FILE" gives "--out FILE", padded to 20
            // characters; a null valueName marks an option that takes no value.
            if (o.valueName)
                left += u' ' + QLatin1String(o.valueName);
            s << "  " << left.leftJustified(20) << ' ' << o.help << '\n';
        }
        s << "  " << QStringLiteral("--help").leftJustified(20) << " show this text\n";
    }
}

// Splits the arguments after the command name into options and file names.
// Returns BadUsage with a message in `error`, or Done.
int parse(const Command& c, const QStringList& args, Invocation& inv, bool& help, QString& error)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" counts as a file name, and after "--" so does every argument, even one that
        // starts with a dash.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            inv.files << arg;
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        if (isHelp(arg)) {
            // Parsing goes on after a help request, and main() looks at this flag before the
            // result. So "--help --bogus" still shows the help, while "--bogus --help" stops at
            // the unknown option before the flag is set.
            help = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option '%1'").arg(arg);
            return BadUsage;
        }
        QString name = arg.mid(2);
        QString value;
        bool inlineValue = false;
        // The first '=' divides name and value: "--rate=9600" gives "rate" and "9600", and a value
        // may itself contain '='. The value must be taken before the name is cut. "--rate=" counts
        // as an empty value given inline, so the next argument is not used up.
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            inlineValue = true;
        }
        const Option* option = nullptr;
        for (const Option& o : c.options)
            if (name == QLatin1String(o.name))
                option = &o;
        if (!option) {
            error = QStringLiteral("%1 has no option '--%2'").arg(QLatin1String(c.name), name);
            return BadUsage;
        }
        if (option->valueName && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("option '--%1' needs %2")
                            .arg(name, QLatin1String(option->valueName));
                return BadUsage;
            }
            // The next argument is taken as it stands, even if it starts with a dash, and the loop
            // then skips it.
            value = args[++i];
        } else if (!option->valueName && inlineValue) {
            error = QStringLiteral("option '--%1' takes no value").arg(name);
            return BadUsage;
        }
        if (inv.options.contains(name)) {
            error = QStringLiteral("option '--%1' is given twice").arg(name);
            return BadUsage;
        }
        // An option without a value is stored with a null string, so its presence shows in
        // contains(), not in the value.
        inv.options.insert(name, value);
    }
    // The files can be counted only now, since options may stand between them. A negative maxFiles
    // means no upper limit. With both limits at 1, two files give "takes 1 file name, not 2".
    const auto n = inv.files.size();
    if (n < c.minFiles || (c.maxFiles >= 0 && n > c.maxFiles)) {
        if (c.maxFiles == c.minFiles)
            error = QStringLiteral("%1 takes %2 file name%3, not %4")
                        .arg(QLatin1String(c.name))
                        .arg(c.minFiles)
                        .arg(c.minFiles == 1 ? QString() : QStringLiteral("s"))
                        .arg(n);
        else
            error = QStringLiteral("%1 takes %2 to %3 file names, not %4")
                        .arg(QLatin1String(c.name))
                        .arg(c.minFiles)
                        .arg(c.maxFiles < 0 ? QStringLiteral("any number")
                                            : QString::number(c.maxFiles))
                        .arg(n);
        return BadUsage;
    }
    return Done;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("kavrel"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(err);
        return BadUsage;
    }
    // `kavrel-cli --help`, `kavrel-cli help`, `kavrel-cli help COMMAND`.
    if (isHelp(args.first()) || args.first() == u"help") {
        if (args.size() > 1) {
            if (const Command* c = findCommand(args[1])) {
                printCommandHelp(out, *c);
                return Done;
            }
            err << "kavrel-cli: unknown command '" << kavrel::text::printable(args[1]) << "'\n";
            return BadUsage;
        }
        printUsage(out);
        return Done;
    }
    if (args.first() == u"--version" || args.first() == u"-V") {
        out << "kavrel-cli " << KAVREL_VERSION << '\n';
        return Done;
    }
    const Command* command = findCommand(args.first());
    if (!command) {
        err << "kavrel-cli: unknown command '" << kavrel::text::printable(args.first()) << "'\n";
        err << "Try 'kavrel-cli --help'.\n";
        return BadUsage;
    }
    // parse() expects only what follows the command name.
    args.removeFirst();

    Invocation inv{*command, {}, {}, out, err};
    bool help = false;
    QString error;
    const int parsed = parse(*command, args, inv, help, error);
    // This comes before the check of the result, so that a request for help also succeeds when
    // required files are absent.
    if (help) {
        printCommandHelp(out, *command);
        return Done;
    }
    if (parsed != Done) {
        err << "kavrel-cli: " << kavrel::text::printable(error) << '\n';
        err << "Try 'kavrel-cli " << command->name << " --help'.\n";
        return parsed;
    }
    const int code = command->run(inv);
    out.flush();
    err.flush();
    return code;
}
