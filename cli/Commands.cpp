/*
 * Keeps two process-wide lists, the subcommands and the sections of info, and the loading steps
 * that the subcommands share. Static registration objects in the command sources insert into the
 * lists through their constructors, each at its sorted place, so readers get them in order without
 * sorting. The loaders fill the caller's Session and report on stderr through the Invocation,
 * which leaves stdout to the command's result.
 */
#include "cli/Commands.h"

#include "core/ConfigFile.h"
#include "core/DataFile.h"
#include "core/ProgramFolder.h"
#include "core/Session.h"
#include "core/TextRules.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace kavrel::cli {

namespace {

std::vector<Command>& registry()
{
    // Local to the function so that it is built on the first call: registrations are static
    // objects in several sources, whose order of construction the language leaves open.
    static std::vector<Command> all;
    return all;
}

std::vector<InfoSection>& sectionRegistry()
{
    // Built on first use for the same reason as the command list.
    static std::vector<InfoSection> all;
    return all;
}

} // namespace

int Invocation::fail(const QString& message, int code)
{
    err << "kavrel-cli: " << text::printable(message) << '\n';
    err.flush();
    return code;
}

void Invocation::note(const QString& message)
{
    err << "kavrel-cli: " << text::printable(message) << '\n';
    err.flush();
}

CommandRegistration::CommandRegistration(Command command)
{
    auto& all = registry();
    // Finds the first name not less than the new one, so inserting there keeps the list sorted by
    // strcmp, in which capitals come before small letters.
    const auto at =
        std::lower_bound(all.begin(), all.end(), command, [](const Command& a, const Command& b) {
            return std::strcmp(a.name, b.name) < 0;
        });
    all.insert(at, std::move(command));
}

const std::vector<Command>& commands()
{
    return registry();
}

Option configOption()
{
    return Option{"config", "FILE.CFG",
                  "robot configuration to use (default: Default.CFG in the program folder, "
                  "else the built-in one)"};
}

int loadConfiguration(Invocation& inv, Session& s)
{
    // A folder the caller has already set is kept.
    if (s.programFolder.isEmpty())
        s.programFolder = programFolder();
    QString path;
    const bool explicitFile = inv.has("config");
    if (explicitFile) {
        path = inv.value("config");
    } else {
        path = configfile::resolvedPath(s, QString::fromLatin1(RobotConfig::DefaultFileName));
        // A missing default file is a normal case and gives Done; a missing --config file goes on
        // to the read below and ends as an error.
        if (!QFileInfo::exists(path)) {
            inv.note(QStringLiteral("configuration: built-in defaults (no %1)").arg(path));
            return Done;
        }
    }
    QString error;
    const auto text = configfile::readConfigText(path, error);
    if (text && configfile::applyConfigText(s, *text)) {
        s.config.configPath = path;
        inv.note(QStringLiteral("configuration: %1").arg(path));
        return Done;
    }
    // No reason from the reader means that the text was refused by applyConfigText, so the message
    // is made here.
    if (error.isEmpty())
        error = QStringLiteral("%1: a numeric cell is empty or not a number").arg(path);
    if (explicitFile)
        return inv.fail(QStringLiteral("Error getting configuration. %1").arg(error));
    // Like the window program, a broken Default.CFG is reported and the
    // built-in configuration used; unlike it, nothing of the file stays.
    s.config = RobotConfig();
    inv.note(
        QStringLiteral("Error getting %1. Using internal configuration. (%2)").arg(path, error));
    inv.note(QStringLiteral("configuration: built-in defaults"));
    return Done;
}

int loadSequence(Invocation& inv, Session& s, const QString& path)
{
    QString error;
    if (!datafile::loadSequence(s, path, error))
        return inv.fail(QStringLiteral("Data not opened. %1").arg(error));
    return Done;
}

InfoSectionRegistration::InfoSectionRegistration(InfoSection section)
{
    auto& all = sectionRegistry();
    // upper_bound puts a section behind those of equal order, so equal ones stay in the order they
    // registered.
    const auto at = std::upper_bound(
        all.begin(), all.end(), section,
        [](const InfoSection& a, const InfoSection& b) { return a.order < b.order; });
    all.insert(at, section);
}

const std::vector<InfoSection>& infoSections()
{
    return sectionRegistry();
}

} // namespace kavrel::cli
