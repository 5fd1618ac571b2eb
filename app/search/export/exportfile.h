#pragma once
// Writing an export's target file: through a temporary file in the target's
// folder that replaces the target only when complete (QSaveFile), with the
// failure named for the user.

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace vellacor::exporting {

// "Não foi possível gravar o arquivo <name>." and the reason after "Erro:".
QString cannotWriteMessage(const QString &fileName, const QString &reason);

// Opens the temporary file that will become `fileName`; throws ExportError.
std::unique_ptr<QSaveFile> openTarget(const QString &fileName);
// Writes bytes to an open target; throws ExportError.
void writeTarget(QSaveFile &file, const QByteArray &bytes);
// Gives the complete file its final name; throws ExportError.
void commitTarget(QSaveFile &file);

// The three steps at once, for formats built in memory.
void saveTarget(const QString &fileName, const QByteArray &bytes);

} // namespace vellacor::exporting
