// vellacor-verifica: the public verification service of printed documents.
// Reads the [database] and [verifier] settings of vellacor.ini (or of the
// file VELLACOR_CONFIG names) and answers until it is stopped.

#include "error.h"
#include "settings.h"
#include "verificationservice.h"

#include <QCoreApplication>
#include <QTextStream>
#include <signal.h>
#include <unistd.h>

using namespace vellacor;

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
    // The stop signals are taken by this thread alone, which waits for them:
    // blocked here, before any other thread starts, they stay blocked in all.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    try {
        const Settings settings = Settings::loadDefault();
        verification::VerificationService service(settings);
        const quint16 port = service.start();
        QTextStream(stdout) << "Verificação em " << (settings.verifier.certificate.isEmpty() ? "http" : "https")
                            << "://" << settings.verifier.listen << ":" << port << "/\n"
                            << Qt::flush;
        int signal = 0;
        sigwait(&stop, &signal);
        if (!service.stop()) {
            // A session still waits on a database that does not answer; the
            // process ends without it.
            err << "encerrado com uma consulta ainda presa no banco de dados\n" << Qt::flush;
            ::_exit(0);
        }
        return 0;
    } catch (const Error &e) {
        err << e.message() << "\n";
    }
    return 1;
}
