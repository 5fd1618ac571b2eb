#include "exportfile.h"

#include "exportwriters.h"

namespace vellacor::exporting {

QString cannotWriteMessage(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o arquivo %1.\nErro: %2").arg(fileName, reason);
}

std::unique_ptr<QSaveFile> openTarget(const QString &fileName)
{
    auto file = std::make_unique<QSaveFile>(fileName);
    if (!file->open(QIODevice::WriteOnly))
        throw ExportError(cannotWriteMessage(fileName, file->errorString()));
    return file;
}

void writeTarget(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size())
        throw ExportError(cannotWriteMessage(file.fileName(), file.errorString()));
}

void commitTarget(QSaveFile &file)
{
    if (!file.commit())
        throw ExportError(cannotWriteMessage(file.fileName(), file.errorString()));
}

void saveTarget(const QString &fileName, const QByteArray &bytes)
{
    const std::unique_ptr<QSaveFile> file = openTarget(fileName);
    writeTarget(*file, bytes);
    commitTarget(*file);
}

QString createdMessage(const QString &fileName)
{
    return QStringLiteral("O ARQUIVO: ") + fileName + QStringLiteral(" FOI CRIADO COM SUCESSO.");
}

} // namespace vellacor::exporting
