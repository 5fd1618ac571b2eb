// vellacor-verifica: the public verification service of printed documents.
// Reads the [database] and [verifier] settings of vellacor.ini (or of the
// file VELLACOR_CONFIG names) and answers until it is stopped.

#include "error.h"
#include "settings.h"
#include "verificationservice.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cerrno>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellacor;

namespace {

// The stop signals reach the event loop through a socket pair: the handler
// only writes a byte to one end (about all a signal handler may safely do),
// and the main thread, woken by the byte at the other end, quits.
int stopSockets[2] = {-1, -1};

void onStopSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopSockets[0], &byte, 1);
    errno = savedErrno;
}

// Without the socket pair the signals keep their default action, which ends
// the process as well.
void quitOnStopSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, stopSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(stopSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t taken = ::read(stopSockets[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() > 1) {
        err << "uso: vellacor-verifica\n"
               "Atende a verificação de documentos impressos com as configurações [database] e\n"
               "[verifier] de VELLACOR_CONFIG ou de vellacor.ini ao lado do programa.\n";
        return 2;
    }
    try {
        const Settings settings = Settings::loadDefault();
        verification::VerificationService service(settings);
        const quint16 port = service.start();
        QTextStream(stdout) << "Verificação em " << (settings.verifier.certificate.isEmpty() ? "http" : "https")
                            << "://" << settings.verifier.listen << ":" << port << "/\n"
                            << Qt::flush;
        // The threads serve; the main thread waits for a stop signal.
        quitOnStopSignals(app);
        return app.exec();
    } catch (const Error &e) {
        err << e.message() << "\n";
    }
    return 1;
}
