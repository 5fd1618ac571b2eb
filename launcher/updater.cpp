/*
 * Carries out one update through a single FtpClient, turning FtpError and SettingsError into an
 * UpdateOutcome instead of letting them escape. installRelease checks the settings and verifies
 * the manifest, then hands it to receiveAndInstall, which takes the transfer's limit from it.
 * Receiver gets the chunks there, and its count and hash decide whether the file is committed. The
 * optional UpdateProgress carries figures out and the cancel request in.
 */
#include "updater.h"

#include "deskreplace.h"
#include "ftpclient.h"
#include "manifest.h"

#include <QCryptographicHash>
#include <QSaveFile>

namespace vellacor::pardelo {

namespace {

constexpr QFileDevice::Permissions executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

UpdateOutcome failed(const QString &message)
{
    return {false, false, message};
}

UpdateOutcome failed(const FtpError &e)
{
    // Keeps a cancel apart from a real failure, so the caller can leave out the error box.
    return {false, e.cancelled(), e.message()};
}

// Whether the transfers may go on: false once the user cancelled.
FtpClient::Progress goOn(const UpdateProgress *progress)
{
    // A null progress never cancels. The pointer is captured, so a non-null one must outlive the
    // transfer.
    return [progress](qint64) { return !(progress && progress->cancel); };
}

UpdateOutcome refused(Refusal refusal)
{
    return failed(refusalMessage(refusal));
}

// Receives the executable into `out`, counting and hashing the bytes written.
struct Receiver {
    QSaveFile &out;
    qint64 limit;
    UpdateProgress *progress;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 written = 0;
    bool tooLong = false;
    bool writeFailed = false;

    bool operator()(const char *data, qsizetype size)
    {
        // Checked before writing, so the file never outgrows the limit: with limit 1000 and 900
        // written, a chunk of 100 passes and one of 101 is refused.
        if (written + size > limit) {
            tooLong = true;
            return false;
        }
        if (out.write(data, size) != size) {
            writeFailed = true;
            return false;
        }
        // Hashed only after a full write, so hash and count describe the same bytes.
        hash.addData(QByteArrayView(data, size));
        written += size;
        if (progress)
            progress->received = written;
        return true;
    }
};

UpdateOutcome receiveAndInstall(FtpClient &client, const UpdateJob &job, const Manifest &manifest,
                                UpdateProgress *progress)
{
    QSaveFile out(receivingPath(job.names.deskPath));
    // With the fallback on, QSaveFile could write straight into the target when no temporary file
    // can be created, and a broken transfer would leave it half written.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(job.names.deskPath, out.errorString()));
    // Applies to the temporary file, and so to the desk after the rename.
    out.setPermissions(executable);

    Receiver receiver{out, manifest.size, progress};
    try {
        client.retrieve(
            job.names.remoteFile, manifest.size, [&](const char *data, qsizetype size) { return receiver(data, size); },
            goOn(progress));
    } catch (const FtpError &e) {
        // Receiver can only return false, so its flags are read first; otherwise its own refusal
        // would be reported as a transfer error.
        if (receiver.tooLong)
            return refused(Refusal::WrongSize);
        if (receiver.writeFailed)
            return failed(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(job.names.deskPath, out.errorString()));
        return failed(e);
    }
    // Returning before commit() makes the QSaveFile destructor discard the temporary file.
    if (const Refusal r = verifyPayload(manifest, receiver.written, receiver.hash.result()); r != Refusal::None)
        return refused(r);
    if (!out.commit())
        return failed(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(job.names.deskPath, out.errorString()));
    if (const QString reason = putInPlace(job.names.deskPath); !reason.isEmpty())
        return failed(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(job.names.deskPath, reason));
    return {true, false, {}};
}

} // namespace

UpdateOutcome installRelease(const UpdateJob &job, UpdateProgress *progress)
{
    // Without the publisher's key nothing downloaded could be trusted.
    if (job.settings.publisherKey.isEmpty())
        return refused(Refusal::NoPublisherKey);
    try {
        job.settings.requireFtp();
    } catch (const SettingsError &e) {
        return failed(e.message());
    }
    try {
        FtpClient client(job.settings.ftp);
        const QByteArray manifestBytes = client.retrieveSmall(job.names.manifestRemoteFile(), goOn(progress));
        const QByteArray signature = client.retrieveSmall(job.names.signatureRemoteFile(), goOn(progress));
        Manifest manifest;
        // The manifest's size is used only once this check has passed.
        if (const Refusal r = verifyManifest(manifestBytes, signature, job.settings.publisherKey,
                                             job.names.applicationKey, job.releaseMoment, &manifest);
            r != Refusal::None)
            return refused(r);
        if (progress)
            progress->total = manifest.size;
        return receiveAndInstall(client, job, manifest, progress);
    } catch (const FtpError &e) {
        return failed(e);
    }
}

} // namespace vellacor::pardelo
