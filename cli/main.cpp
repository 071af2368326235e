#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kUsage = "Usage: kavrel-cli <command> [options] FILE...\n"
                           "\n"
                           "Commands:\n"
                           "  info SEQUENCE.KVR   units, steps, labels and total time of a sequence\n"
                           "\n"
                           "Exit codes: 0 done, 1 input that cannot be read, 2 bad usage.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    std::fprintf(stderr, "kavrel-cli: unknown command '%s'\n", qPrintable(args.first()));
    return 2;
}
