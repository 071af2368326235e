/*
 * Prints the facts of a sequence as text lines or, with --json, as one object. The command's own
 * facts come from the table as loaded; the registered sections then look at the table as Play all
 * would send it. That second form is made in place from the first, so the order is fixed: take the
 * own facts, call shareInPlace, run the sections, call forgetShared.
 */
#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "cli/JsonText.h"
#include "cli/PlayAllTable.h"
#include "core/Frontend.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kavrel::cli {

namespace {

int run(Invocation& inv)
{
    HeadlessFrontend headless;
    Session s(headless.frontend());
    if (const int code = loadConfigurationWithBaud(inv, s); code != Done)
        return code;
    const QString& path = inv.files.first();
    if (const int code = loadSequence(inv, s, path); code != Done)
        return code;

    const StepTable& g = s.grid;
    const int n = g.stepCount();
    QTextStream& out = inv.out;
    if (inv.has("json")) {
        // The same facts as one object, for scripts: texts as they are (the
        // JSON escapes control characters), numbers as numbers. The object
        // is written as it is made, its members in the order of their keys.
        const int units = g.units();
        // tT is a running total, so its cell at the last step holds the total time; text that
        // gives no number counts as 0.
        const double total = num::readPrefixed(g.cell(StepTable::TtRow, n)).value_or(0);
        // Total, units and labels are copied now because the members that write them run after
        // shareInPlace has changed the table.
        std::vector<std::pair<int, QString>> labels;
        for (int c = 1; c <= n; ++c)
            if (QString label = g.label(c); !label.isEmpty())
                labels.emplace_back(c, std::move(label));
        JsonWriter json(out);
        using Member = std::pair<QString, std::function<void()>>;
        // Each member pairs its key with a function that writes it later. Sorting these pairs puts
        // the command's own members and the sections into one order before anything is written.
        std::vector<Member> members{
            {QStringLiteral("file"), [&] { json.key(u"file").text(path); }},
            {QStringLiteral("units"), [&] { json.key(u"units").number(units); }},
            {QStringLiteral("steps"), [&] { json.key(u"steps").number(n); }},
            {QStringLiteral("totalTimeSeconds"),
             [&] { json.key(u"totalTimeSeconds").number(total); }},
            {QStringLiteral("labels"), [&] {
                 json.key(u"labels").beginArray();
                 for (const auto& [step, label] : labels) {
                     json.beginObject();
                     json.key(u"label").text(label);
                     json.key(u"step").number(step);
                     json.endObject();
                 }
                 json.endArray();
             }}};
        // Sections without a json function are left out. The reference captured is to the element
        // in the registry, so it stays good after the loop, as long as no section is registered
        // meanwhile.
        for (const InfoSection& section : infoSections())
            if (section.json)
                members.emplace_back(QString::fromLatin1(section.jsonKey),
                                     [&s, &json, &section] { section.json(s, json); });
        // Sorts by key alone, as functions cannot be compared: file, labels, steps,
        // totalTimeSeconds, units, with section keys falling in between. Members with equal keys
        // keep their order of insertion.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first < b.first; });
        // The sections look at the table as Play all would send it, made
        // from the loaded one in place: info needs it as loaded no more.
        PlayAllTable::shareInPlace(s, headless);
        json.beginObject();
        for (const Member& member : members)
            member.second();
        json.endObject();
        // Called after the last section has run, since the sections are the ones that use the
        // shared table; the text branch does the same.
        PlayAllTable::forgetShared();
        return Done;
    }
    out << "file: " << text::printable(path) << '\n';
    out << "units: " << g.units() << '\n';
    out << "steps: " << n << '\n';
    out << "total time: " << g.cell(StepTable::TtRow, n) << " s\n";
    // Counted in a pass of its own because the number is printed ahead of the list.
    int labelled = 0;
    for (int c = 1; c <= n; ++c)
        if (!g.label(c).isEmpty())
            ++labelled;
    out << "labels: " << labelled << '\n';
    for (int c = 1; c <= n; ++c)
        if (const QString label = g.label(c); !label.isEmpty())
            out << "  step " << c << ": " << text::printable(label) << '\n';
    // Not earlier: the lines above read the grid directly and have to show the sequence as it was
    // loaded.
    PlayAllTable::shareInPlace(s, headless);
    for (const InfoSection& section : infoSections())
        section.print(s, out);
    PlayAllTable::forgetShared();
    return Done;
}

const CommandRegistration reg{
    Command{"info",
            "SEQUENCE.KVR",
            "units, steps, labels and total time of a sequence",
            "Reads a sequence data file and prints the number of SSC units, the number of\n"
            "steps, the total time of the sequence (the sum of its dT values) and every\n"
            "step's label, then the time and length of the stream Play all would send\n"
            "(after the autotime in Easy operation) at the configured or given baud rate,\n"
            "and that stream's line budget: its real time on the line against the tT, and\n"
            "every step that runs over its dT or leaves a moving servo more than 50 ms\n"
            "without an update, with both figures.\n"
            "\n"
            "With --json the same facts come as one JSON object, for scripts.",
            {configOption(),
             baudOption(),
             {"json", nullptr,
              "print the same facts as one JSON object (keys: see the README)"}},
            1,
            1,
            run}};

} // namespace
} // namespace kavrel::cli
