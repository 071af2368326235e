#include "serial/RealTimePriority.h"

#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavrel;

namespace {

enum class Setup
{
    Privileged,   // root: CAP_SYS_NICE
    RtprioLimit5, // a user whose RLIMIT_RTPRIO is 5
    NoGrant,      // a user without an rtprio limit
    AlreadyFifo,  // a thread started at real-time priority 20
};

std::string policyText()
{
    const int policy = ::sched_getscheduler(0);
    std::string text;
    // The kernel reports the reset-on-fork flag within the policy value; without the mask a raised
    // thread would match no case and print as a bare number.
    switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_OTHER:
        text = "other";
        break;
    case SCHED_FIFO:
        text = "fifo";
        break;
    default:
        text = std::to_string(policy);
    }
    return text + " " + std::to_string(RealTimePriority::currentPriority());
}

// What a child process set up as `setup` sees: the scheduling after raise(),
// of a child it starts then, after lower(), and whether a second raise() is
// granted; or what went wrong in the set-up.
std::string observe(Setup setup)
{
    const uid_t nobody = 65534;
    if (setup == Setup::RtprioLimit5 || setup == Setup::NoGrant) {
        const rlimit limit{setup == Setup::RtprioLimit5 ? 5u : 0u,
                           setup == Setup::RtprioLimit5 ? 5u : 0u};
        // Raising the hard limit takes CAP_SYS_RESOURCE, which a container's
        // root may lack.
        if (::setrlimit(RLIMIT_RTPRIO, &limit) != 0)
            return "skip: the rtprio limit cannot be raised here";
        // Giving up root gives up CAP_SYS_NICE.
        if (::getuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return "setuid failed";
    }
    if (setup == Setup::AlreadyFifo) {
        sched_param p{};
        p.sched_priority = 20;
        if (::sched_setscheduler(0, SCHED_FIFO, &p) != 0)
            return "sched_setscheduler failed";
    }
    // A nice value of its own that lower() must keep: 5, or more when the
    // tests already run nicer than that (which only root could undo).
    errno = 0;
    const int nice = std::max(5, ::getpriority(PRIO_PROCESS, 0));
    if (errno != 0 || ::setpriority(PRIO_PROCESS, 0, nice) != 0)
        return "setpriority failed";
    std::string seen;
    {
        RealTimePriority priority;
        const bool raised = priority.raise();
        seen += std::string(raised ? "raised " : "refused ") + policyText();
        int pipe[2];
        if (::pipe(pipe) != 0)
            return "pipe failed";
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string text = policyText();
            (void)!::write(pipe[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        char buffer[64] = {};
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer - 1);
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        seen += "; its child " + std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        priority.lower();
        seen += "; lowered " + policyText();
        seen += std::string("; again ") + (priority.raise() ? "raised" : "refused");
    }
    seen += "; after " + policyText();
    seen += ::getpriority(PRIO_PROCESS, 0) == nice ? "; nice kept" : "; nice changed";
    return seen;
}

std::string inChild(Setup setup)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const std::string text = observe(setup);
        (void)!::write(pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    // Reads until the child has ended. One that dies early leaves a short or empty text, which
    // then fails the comparison.
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

} // namespace

class tst_RealTimePriority : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void raiseAndLower_data();
    void raiseAndLower();
};

void tst_RealTimePriority::raiseAndLower_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<QString>("seen");
    QTest::newRow("privileged: the move's priority")
        << int(Setup::Privileged) << true
        << "raised fifo 10; its child other 0; lowered other 0; again raised; after other 0; "
           "nice kept";
    QTest::newRow("an rtprio limit below it: the limit")
        << int(Setup::RtprioLimit5) << true
        << "raised fifo 5; its child other 0; lowered other 0; again raised; after other 0; nice "
           "kept";
    QTest::newRow("no grant: normal scheduling, quietly, not asked again")
        << int(Setup::NoGrant) << false
        << "refused other 0; its child other 0; lowered other 0; again refused; after other 0; "
           "nice kept";
    QTest::newRow("already real-time: left alone")
        << int(Setup::AlreadyFifo) << true
        << "raised fifo 20; its child fifo 20; lowered fifo 20; again raised; after fifo 20; "
           "nice kept";
}

// Each case runs in a process of its own, set up as a user with that grant.
void tst_RealTimePriority::raiseAndLower()
{
    QFETCH(int, setup);
    QFETCH(bool, needsRoot);
    QFETCH(QString, seen);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("needs root to set up");
    const QString result = QString::fromStdString(inChild(static_cast<Setup>(setup)));
    // Only this prefix, six characters long, leads to a skip; other set-up errors go on to the
    // comparison and fail with their text.
    if (result.startsWith(QLatin1String("skip: ")))
        QSKIP(qPrintable(result.mid(6)));
    QCOMPARE(result, seen);
}

QTEST_GUILESS_MAIN(tst_RealTimePriority)
#include "tst_realtimepriority.moc"
