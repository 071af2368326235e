// kavrel-link-peer: serves one topic and item of the command link, so that the
// program's Paste Link has someone to talk to. Every poke is printed on
// stdout; every line typed on stdin becomes the item's new text. In what is
// printed and typed ';' separates the lines of the item's text (CR on the
// link) and TAB the cells of a line; "\;" stands for a literal ';'.
#include "core/TextRules.h"
#include "remote/LinkPeer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <unistd.h>

using kavrel::LinkPeer;

namespace {

// Turns link text into one printable line, the reverse of typed(): "a;b", CR, "c" becomes
// "a\;b;c".
QString shown(const QString& text)
{
    QString out = text;
    // Literal semicolons are escaped first; once the line ends have become ';' too, the two could
    // no longer be told apart.
    out.replace(u';', QStringLiteral("\\;"));
    // CR LF goes before the single characters, or one line end would give two separators.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    out.replace(u'\r', u';');
    out.replace(u'\n', u';');
    // TAB separates the cells; any other control character is shown as an
    // escape, so that a poke cannot act on the terminal.
    QStringList cells = out.split(u'\t');
    for (QString& cell : cells)
        cell = kavrel::text::printable(cell);
    return cells.join(u'\t');
}

QString typed(const QString& line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Only "\;" is an escape. A backslash before another character, or at the end of the line,
        // is kept as it stands.
        if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u';') {
            out += u';';
            ++i;
        } else if (line[i] == u';') {
            out += u'\r';
        } else {
            out += line[i];
        }
    }
    return out;
}

// Runs before an application object exists, because the answer decides which class to create;
// hence the raw argv and the environment. A QGuiApplication that cannot reach a display ends the
// program.
bool wantsDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--no-clipboard") == 0)
            return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

const char* usage = "Usage: kavrel-link-peer [--no-clipboard] NAME [TOPIC ITEM]\n"
                    "\n"
                    "Serves the command link of Kavrel as program NAME, topic TOPIC (default\n"
                    "Sheet1) and item ITEM (default R1C1:R9C1). Pokes are printed on stdout as\n"
                    "'poke TEXT'; each line typed on stdin is sent as the item's new text.\n"
                    "';' separates the lines of the text, TAB the cells of a line, \\; is a ';'.\n"
                    "With a display the link information NAME|TOPIC!ITEM is put on the\n"
                    "clipboard, so that Edit > Paste Link in Kavrel opens the conversation.\n"
                    "End of input (Ctrl+D) ends the conversation and the program.\n";

} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the peer and the notifier that depend on
    // it.
    std::unique_ptr<QCoreApplication> app;
    const bool display = wantsDisplay(argc, argv);
    if (display)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    QStringList args = QCoreApplication::arguments().mid(1);
    // The option has already done its work in wantsDisplay(); removing it leaves just the
    // positional arguments to count.
    args.removeAll(QStringLiteral("--no-clipboard"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << usage;
        return 0;
    }
    // TOPIC and ITEM go together: a name with a topic but no item is refused with exit code 2.
    if (args.size() != 1 && args.size() != 3) {
        err << usage;
        return 2;
    }
    const QString topic = args.size() == 3 ? args[1] : QStringLiteral("Sheet1");
    const QString item = args.size() == 3 ? args[2] : QStringLiteral("R1C1:R9C1");
    LinkPeer peer(args[0], topic, item);
    QString error;
    // Listening comes before the clipboard offer below, so a link is not advertised when the peer
    // failed to start.
    if (!peer.listen(&error)) {
        err << "kavrel-link-peer: " << error << '\n';
        return 1;
    }
    // Status goes to stderr, which leaves stdout to the open, poke and close lines for a reader at
    // the other end of a pipe.
    err << "kavrel-link-peer: serving " << peer.linkInfo() << " at " << peer.socketPath() << '\n';
    err.flush();

    QObject::connect(&peer, &LinkPeer::opened, [&](const QString& t, const QString& i) {
        out << "open " << kavrel::text::printable(t) << ' ' << kavrel::text::printable(i) << '\n';
        // QTextStream holds text back in its buffer, so without the flush a line could stay unseen
        // while the event loop runs.
        out.flush();
    });
    QObject::connect(&peer, &LinkPeer::poked, [&](const QString& text) {
        out << "poke " << shown(text) << '\n';
        out.flush();
    });
    QObject::connect(&peer, &LinkPeer::closed, [&](const QString& reason) {
        out << "close " << kavrel::text::printable(reason) << '\n';
        out.flush();
    });
    QObject::connect(&peer, &LinkPeer::refused, [&](const QString& reason) {
        err << "kavrel-link-peer: refused " << kavrel::text::printable(reason) << '\n';
        err.flush();
    });

    if (display) {
        if (QClipboard* c = QGuiApplication::clipboard()) {
            auto* data = new QMimeData;
            data->setText(QStringLiteral("Command"));
            data->setData(QStringLiteral("application/x-kavrel-link"), peer.linkInfo().toUtf8());
            // The clipboard takes ownership of data, so it must not be deleted here.
            c->setMimeData(data);
        }
    }

    // Input after the last newline. It is kept as bytes because a read can end in the middle of a
    // UTF-8 character; decoding waits for the whole line.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        // Reads the descriptor directly: buffered input could hold lines in memory where the
        // notifier does not see them. Data beyond 4096 bytes makes the notifier fire again.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so the notifier would keep firing if
            // left enabled.
            input.setEnabled(false);
            // A last line without a newline still counts and is sent before the conversation
            // closes.
            if (!pending.isEmpty())
                peer.setItemText(typed(QString::fromUtf8(pending)));
            peer.closeAll();
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        // One read may bring several lines or none: "a", "b" and an unfinished "c" send two texts
        // and leave "c" in pending.
        while ((nl = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            peer.setItemText(typed(QString::fromUtf8(line)));
        }
        // Only an unfinished line is left here; the limit keeps it from growing without bound.
        if (pending.size() > kavrel::linkproto::MaxLineBytes) {
            err << "kavrel-link-peer: input line too long, dropped\n";
            pending.clear();
        }
    });
    return app->exec();
}
