// pardelo-release: the publisher's tool. Makes the Ed25519 key pair whose
// public half the launchers trust, and writes the signed manifest that must
// travel beside each desk executable on the release server.

#include "manifest.h"
#include "moments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

using namespace vellacor::pardelo;

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int usage()
{
    err << "uso: pardelo-release <comando>\n"
           "  keygen --out ARQUIVO\n"
           "      cria um par de chaves; grava a chave secreta em ARQUIVO (modo 0600,\n"
           "      nunca sobre um arquivo existente) e mostra a chave pública para\n"
           "      a configuração [release] publickey dos postos\n"
           "  pubkey --key SECRETA\n"
           "      mostra a chave pública de uma chave secreta\n"
           "  sign --key SECRETA --app-key CHAVE --moment \"dd/MM/yyyy HH:mm:ss\" ARQUIVO\n"
           "      grava ARQUIVO.manifest e ARQUIVO.sig para a versão ARQUIVO do sistema\n"
           "      CHAVE (GER_APLICACOES.EXECUTAVEL) registrada nesse momento\n";
    return 2;
}

int fail(const QString &message)
{
    err << message << "\n";
    return 1;
}

QByteArray readSecretKey(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("Não foi possível ler a chave secreta %1: %2").arg(path, file.errorString());
        return {};
    }
    const QByteArray key = file.readAll().trimmed();
    if (publicKeyOf(key).isEmpty())
        *problem = QStringLiteral("%1 não contém uma chave secreta Ed25519.").arg(path);
    return key;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *problem)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *problem = QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int keygen(const QString &secretPath)
{
    const KeyPair pair = generateKeyPair();
    QFile file(secretPath);
    // Created new with owner-only access, so the secret is never readable by others.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("Não foi possível criar %1: %2").arg(secretPath, file.errorString()));
    if (file.write(pair.secretKey + "\n") != pair.secretKey.size() + 1 || !file.flush())
        return fail(QStringLiteral("Não foi possível gravar %1: %2").arg(secretPath, file.errorString()));
    err << "Chave secreta gravada em " << QFileInfo(secretPath).absoluteFilePath()
        << ". Guarde-a fora dos postos e do servidor FTP.\n"
           "Chave pública, para o vellacor.ini de cada posto:\n";
    out << "[release]\npublickey=" << pair.publicKey << "\n";
    return 0;
}

int pubkey(const QString &secretPath)
{
    QString problem;
    const QByteArray secret = readSecretKey(secretPath, &problem);
    if (!problem.isEmpty())
        return fail(problem);
    out << publicKeyOf(secret) << "\n";
    return 0;
}

int signRelease(const QString &secretPath, const QString &applicationKey, const QString &momentArg,
                const QString &filePath)
{
    QString problem;
    const QByteArray secret = readSecretKey(secretPath, &problem);
    if (!problem.isEmpty())
        return fail(problem);
    if (applicationKey.isEmpty() || applicationKey != applicationKey.toUpper())
        return fail(QStringLiteral("A chave do sistema deve ser a de GER_APLICACOES.EXECUTAVEL, em maiúsculas (ex.: PARDELO.EXE)."));
    const QDateTime moment = QDateTime::fromString(momentArg, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (!moment.isValid())
        return fail(QStringLiteral("O momento \"%1\" não está no formato dd/MM/yyyy HH:mm:ss.").arg(momentArg));
    // The records hold hours and minutes only: another second never matches.
    if (moment.time().second() != 0)
        return fail(QStringLiteral("O momento deve ter os segundos 00, pois TIME_ATUALIZACAO guarda só horas e minutos."));

    auto manifest = Manifest::describeFile(filePath);
    if (!manifest)
        return fail(QStringLiteral("Não foi possível ler %1.").arg(filePath));
    manifest->applicationKey = applicationKey;
    manifest->moment = moment;
    const QByteArray text = manifest->toBytes();
    if (!writeWhole(filePath + ".manifest", text, &problem)
        || !writeWhole(filePath + ".sig", sign(text, secret) + "\n", &problem))
        return fail(problem);
    out << "Gravados " << filePath << ".manifest e " << filePath << ".sig (" << manifest->size
        << " bytes, " << momentText(moment) << ").\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    const QString command = args.takeAt(1);

    QCommandLineParser parser;
    const QCommandLineOption outOption("out", "", "arquivo");
    const QCommandLineOption keyOption("key", "", "arquivo");
    const QCommandLineOption appKeyOption("app-key", "", "chave");
    const QCommandLineOption momentOption("moment", "", "momento");
    parser.addOptions({outOption, keyOption, appKeyOption, momentOption});
    if (!parser.parse(args))
        return fail(parser.errorText());
    const QStringList files = parser.positionalArguments();

    if (command == "keygen" && parser.isSet(outOption) && files.isEmpty())
        return keygen(parser.value(outOption));
    if (command == "pubkey" && parser.isSet(keyOption) && files.isEmpty())
        return pubkey(parser.value(keyOption));
    if (command == "sign" && parser.isSet(keyOption) && parser.isSet(appKeyOption) && parser.isSet(momentOption)
        && files.size() == 1)
        return signRelease(parser.value(keyOption), parser.value(appKeyOption), parser.value(momentOption),
                           files.first());
    return usage();
}
