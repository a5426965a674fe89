// Runs a program until it has shown it started, then stops it:
//
//   run_until_started SECONDS PROGRAM [ARGUMENTS...]
//
// The program counts as started once it has printed its first log line (its
// log goes to standard output) or shown a window (the offscreen platform notes
// every window it makes on standard error); after SECONDS without either it is
// stopped all the same. Everything it printed until then is passed on, standard
// output to standard output and standard error to standard error. Exits with 0
// when the program was still running when stopped; otherwise says how it ended
// on standard error and exits with 1.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

// What the offscreen platform prints for every window it makes.
constexpr char window_note[] = "This plugin does not support propagateSizeHints()";

void pass_on(const QByteArray& bytes, std::FILE* to)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool seconds_valid = false;
    const int seconds = arguments.isEmpty() ? 0 : arguments.takeFirst().toInt(&seconds_valid);
    if (!seconds_valid || seconds <= 0 || arguments.isEmpty()) {
        std::fputs("usage: run_until_started SECONDS PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }

    QProcess program;
    program.setProgram(arguments.takeFirst());
    program.setArguments(arguments);
    QByteArray out;
    QByteArray err;
    bool stopped = false;
    const auto stop = [&] {
        if (stopped || program.state() != QProcess::Running)
            return;
        stopped = true;
        program.kill();
    };
    QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] {
        out += program.readAllStandardOutput();
        if (out.contains('\n'))
            stop();
    });
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
        err += program.readAllStandardError();
        if (err.contains(window_note))
            stop();
    });
    QObject::connect(&program, &QProcess::finished, &application, &QCoreApplication::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &application, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            QCoreApplication::quit();
    });
    QTimer::singleShot(seconds * 1000, &application, stop);

    program.start();
    if (program.waitForStarted(-1))
        application.exec();
    out += program.readAllStandardOutput();
    err += program.readAllStandardError();
    pass_on(out, stdout);
    pass_on(err, stderr);

    if (program.error() == QProcess::FailedToStart) {
        std::fprintf(stderr, "run_until_started: %s\n", qPrintable(program.errorString()));
        return 1;
    }
    if (stopped)
        return 0;
    if (program.exitStatus() == QProcess::CrashExit)
        std::fputs("run_until_started: the program crashed\n", stderr);
    else
        std::fprintf(stderr, "run_until_started: the program ended with exit code %d\n", program.exitCode());
    return 1;
}
