// The configuration file reader: the first item of the bytes laid over the
// configuration table of a fresh session by applyConfigText. Whatever the bytes,
// nothing crashes, the line settings stay ones the program can use, and when
// the file is accepted, saving the configuration and importing the saved file
// into a fresh session gives the same configuration.
#include "FuzzSupport.h"
#include "core/ConfigFile.h"
#include "core/Frontend.h"
#include "core/ItemFile.h"
#include "core/Session.h"

using namespace kavrel;
using kavrel::fuzz::require;

namespace {

bool sameConfig(const RobotConfig& a, const RobotConfig& b)
{
    return a.captions == b.captions && a.intermediateHome == b.intermediateHome &&
           a.finalHome == b.finalHome && a.lowerLimit == b.lowerLimit &&
           a.upperLimit == b.upperLimit && a.velocity == b.velocity && a.sscSwitch == b.sscSwitch &&
           a.sscCount == b.sscCount && a.baudRate == b.baudRate && a.commPort == b.commPort &&
           a.operationMode == b.operationMode;
}

void checkSession(const Session& s)
{
    const RobotConfig& c = s.config;
    require(c.baudRate == 2400 || c.baudRate == 9600, "the baud rate is 2400 or 9600",
            QString::number(c.baudRate));
    require(c.sscCount == 1, "the number of units is not read from the file");
    require(s.grid.rowCount() == 12, "the step table keeps its rows");
    for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
        const QString& caption = c.captions[static_cast<std::size_t>(r)];
        for (const QChar ch : caption)
            require(ch.unicode() >= 32 && ch != u'"' && ch.unicode() != 127,
                    "captions hold no control codes or quotes", caption);
        if (r < s.grid.rowCount())
            require(s.grid.cell(r, 0) == caption, "the caption column shows the captions");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    items::ItemReader reader(fuzz::bytesOf(data, size));
    const auto text = reader.nextText();
    if (!text) {
        require(!reader.error().isEmpty(), "a refused configuration file says why");
        return 0;
    }
    HeadlessFrontend ui;
    Session s(ui.frontend());
    const bool ok = configfile::applyConfigText(s, *text);
    checkSession(s);
    if (!ok)
        return 0;

    // Save and import again.
    const QByteArray saved = configfile::fileBytes(s.config);
    items::ItemReader again(saved);
    const auto savedText = again.nextText();
    require(savedText.has_value(), "a saved configuration has its text item", again.error());
    require(again.atEnd(), "a saved configuration is one item");
    HeadlessFrontend ui2;
    Session s2(ui2.frontend());
    require(configfile::applyConfigText(s2, *savedText), "a saved configuration imports");
    checkSession(s2);
    require(sameConfig(s.config, s2.config), "saving and importing changes nothing");
    require(configfile::fileBytes(s2.config) == saved,
            "a reimported configuration saves the same bytes");
    return 0;
}
