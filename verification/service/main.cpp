// vellacor-verifica: the public verification service of printed documents.
// Reads the [database] and [verifier] settings of vellacor.ini (or of the
// file VELLACOR_CONFIG names) and answers until it is stopped.

#include "error.h"
#include "settings.h"
#include "verificationservice.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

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
    try {
        const Settings settings = Settings::loadDefault();
        verification::VerificationService service(settings);
        const quint16 port = service.start();
        QTextStream(stdout) << "Verificação em " << (settings.verifier.certificate.isEmpty() ? "http" : "https")
                            << "://" << settings.verifier.listen << ":" << port << "/\n"
                            << Qt::flush;
        // The threads serve; the main thread waits for a stop signal.
        std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
        std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
        return app.exec();
    } catch (const Error &e) {
        err << e.message() << "\n";
    }
    return 1;
}
