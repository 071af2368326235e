#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace kavrel {
class Session;
}

// The subcommands of kavrel-cli. Each lives in its own cli/<Name>Command.cpp
// and registers itself with a static CommandRegistration, so adding one needs
// no edit anywhere else:
//
//     namespace {
//     int run(kavrel::cli::Invocation& inv) { ... return kavrel::cli::Done; }
//     const kavrel::cli::CommandRegistration reg{{
//         "name", "SEQUENCE.KVR", "one line for the command list",
//         "longer help text", {{"config", "FILE.CFG", "..."}}, 1, 1, run}};
//     }
namespace kavrel::cli {

// Exit codes, the same for every subcommand.
enum ExitCode
{
    Done = 0,
    // Input that cannot be read: one line on stderr says why.
    InputError = 1,
    BadUsage = 2,
};

struct Option
{
    // Long name without dashes: "config" is given as --config FILE or
    // --config=FILE.
    const char* name;
    // Placeholder of the value, or nullptr for a flag without one.
    const char* valueName;
    const char* help;
};

struct Invocation;

struct Command
{
    const char* name;
    // What follows the name in the usage line, e.g. "SEQUENCE.KVR".
    const char* arguments;
    const char* summary;
    // More text for `kavrel-cli NAME --help`; may be empty.
    const char* description;
    std::vector<Option> options;
    // How many file names the command takes (maxFiles -1: any number).
    int minFiles;
    int maxFiles;
    int (*run)(Invocation&);
};

// What a command gets: its file names and options in the order given (options
// may stand before, between or after the names), and the two streams.
struct Invocation
{
    const Command& command;
    QStringList files;
    // Option name -> value; flags map to the empty text.
    QHash<QString, QString> options;
    QTextStream& out;
    QTextStream& err;

    bool has(const char* option) const { return options.contains(QLatin1String(option)); }
    QString value(const char* option) const { return options.value(QLatin1String(option)); }

    // Writes "kavrel-cli: " + message as one line on stderr and returns code.
    // Control characters in the message (quoted from a file, say) are shown
    // as escapes (text::printable), so that nothing reaches the terminal raw.
    int fail(const QString& message, int code = InputError);
    // An informative line on stderr ("kavrel-cli: " + message), escaped alike.
    void note(const QString& message);
};

class CommandRegistration
{
public:
    explicit CommandRegistration(Command command);
};

// Every registered command, sorted by name.
const std::vector<Command>& commands();

// The option every command that reads a configuration declares.
Option configOption();

// Loads the configuration into `s`: the file of --config when given (a file
// that cannot be read is an input error), else "Default.CFG" in the program
// folder, else the built-in defaults. Says on stderr which one is used.
// Returns Done or InputError.
int loadConfiguration(Invocation& inv, Session& s);

// Reads a sequence data file into `s` (no questions, nothing sent). On
// failure writes "Data not opened. <reason>" on stderr and returns
// InputError.
int loadSequence(Invocation& inv, Session& s, const QString& path);

class JsonWriter;

// Lines that `info` prints after its own, one provider per registration:
// other modules add sections without touching the info command. With
// --json, `json` writes the same facts as the member `jsonKey` (its key and
// value, or nothing at all) of the one object info prints instead
// (documented in the README); the members come in the order of their keys.
struct InfoSection
{
    // Sections print in ascending order; info's own lines are order 0.
    int order;
    void (*print)(const Session& s, QTextStream& out);
    const char* jsonKey;
    void (*json)(const Session& s, JsonWriter& out);
};

class InfoSectionRegistration
{
public:
    explicit InfoSectionRegistration(InfoSection section);
};

const std::vector<InfoSection>& infoSections();

} // namespace kavrel::cli
