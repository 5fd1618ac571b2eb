// vellacor-admin: creates the schema and the demo data, and keeps the desk's
// user table. The programs themselves never create tables.

#include "connection.h"
#include "dberror.h"
#include "demo.h"
#include "history.h"
#include "searchindex.h"
#include "settings.h"
#include "users.h"
#include "printregister.h"
#include "verificationcode.h"

#include <QSqlQuery>

#include <QCoreApplication>
#include <QTextStream>

using namespace vellacor;

namespace {

// Findings go to out, a broken history chain included; the usage text and errors go to err.
QTextStream out(stdout);
QTextStream err(stderr);

// Returns 2, so a calling script can tell a wrong command line from a failed command, which exits
// with 1.
int usage()
{
    err << "uso: vellacor-admin <comando>\n"
           "  init-db     cria as tabelas no banco configurado\n"
           "  seed-demo   grava os dados de demonstração\n"
           "  check-db    compara as tabelas do banco com a descrição do esquema\n"
           "  upgrade-db  cria as tabelas e os índices de pesquisa que faltam num banco existente (não altera as\n"
           "              outras tabelas nem os seus dados)\n"
           "  cancel-print CODIGO MOTIVO\n"
           "              cancela a emissão de um documento (folha inutilizada ou recolhida)\n"
           "  set-user MATRICULA NOME PERFIL CODUNIDADE [ativo|inativo]\n"
           "              inclui ou altera um usuário do sistema (PERFIL A pode mudar de campus)\n"
           "  verify-history\n"
           "              confere o encadeamento do histórico de alterações e aponta o primeiro registro que não confere\n"
           "A configuração vem de VELLACOR_CONFIG ou de vellacor.ini ao lado do programa.\n";
    return 2;
}

// Exit 0 when every row matches its seal and the seal of the row before it.
int verifyHistory(const QString &connectionName)
{
    const history::ChainReport report = history::verifyChain(connectionName);
    // brokenAt is dereferenced only on this branch, where the chain is known not to be whole.
    if (!report.whole()) {
        out << "O histórico não confere a partir do registro nº " << *report.brokenAt << " (" << report.brokenRow
            << "): " << report.reason << ".\n";
        return 1;
    }
    out << "Histórico íntegro: " << report.rows << " registros";
    // With lastId at 0 there is no last record to name, and the sentence ends after the count.
    if (report.lastId > 0)
        out << ", o último é o nº " << report.lastId << " (selo " << report.lastHash << ")";
    out << ".\n";
    // Unsealed records at the end are reported but do not fail the check: the exit code is still
    // 0.
    if (report.unsealed == 1)
        out << "O último registro, gravado por outro programa, ainda não tem selo; o sistema o sela na sua próxima "
               "gravação.\n";
    else if (report.unsealed > 1)
        out << "Os " << report.unsealed << " últimos registros, gravados por outro programa, ainda não têm selo; "
            << "o sistema os sela na sua próxima gravação.\n";
    return 0;
}

// Where the name search must do without its index, says so.
void noteSearchIndex(const Connection &conn)
{
    const QString note = searchindex::unavailableNote(conn.database(), conn.dialect());
    if (!note.isEmpty())
        out << note << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program's own path, so args[0] is the command and every size check below counts
    // the command too.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString &command = args.first();
    try {
        const Settings settings = Settings::loadDefault();
        // Opened before the command is looked at, so even an unknown command needs readable
        // settings and a database that answers. Being declared after app and inside the try, it is
        // closed before app goes away, and before a caught error is printed.
        Connection conn(settings.database, "admin");
        if (command == "init-db") {
            schema::createTables(conn.database(), conn.dialect());
            out << "Tabelas criadas.\n";
            noteSearchIndex(conn);
        } else if (command == "seed-demo") {
            demo::seedDemo(conn.database());
            out << "Dados de demonstração gravados.\n";
        } else if (command == "check-db") {
            const QStringList diffs = schema::differences(conn.database(), conn.dialect());
            for (const QString &d : diffs)
                out << d << "\n";
            // Exits with 1 after listing every difference, so a script can test the result without
            // reading the text.
            if (!diffs.isEmpty())
                return 1;
            out << "O banco confere com o esquema.\n";
        } else if (command == "upgrade-db") {
            // The list is worked out before the transaction starts. When nothing is missing it is
            // empty, the loop does nothing and an empty transaction is committed.
            const QStringList statements = schema::missingTableStatements(conn.database(), conn.dialect());
            // One transaction: another desk writing meanwhile finds the
            // search index either as it was or whole, never half filled.
            QSqlDatabase db = conn.database();
            if (!db.transaction())
                throw DbError(failedTransactionText(conn.name()));
            for (const QString &sql : statements) {
                QSqlQuery q(db);
                if (!q.exec(sql)) {
                    // The text is taken before the rollback, while the query still holds its own
                    // error. This call also reopens a lost connection; a PostgreSQL session inside
                    // a failed transaction counts as alive, so it is kept and the rollback still
                    // reaches it.
                    const QString message = failedStatementText(q, conn.name());
                    db.rollback();
                    throw DbError(message);
                }
                // Shows only the head of the statement: "CREATE TABLE t (id ..." prints as "CREATE
                // TABLE t". The cut at " BEGIN " does the same for a trigger whose body starts
                // before any parenthesis.
                out << sql.section('(', 0, 0).section(" BEGIN ", 0, 0).trimmed() << "\n";
            }
            if (!db.commit())
                throw DbError(failedTransactionText(conn.name()));
            out << (statements.isEmpty() ? "Nada a criar: o banco está atualizado.\n" : "Banco atualizado.\n");
            noteSearchIndex(conn);
        } else if (command == "cancel-print") {
            if (args.size() != 3)
                return usage();
            const verification::ParsedCode code = verification::parse(args[1]);
            // A code that does not pass its check ends here, before the print register is touched.
            if (code.check != verification::CodeCheck::Valid) {
                err << verification::codeCheckMessage(code.check) << "\n";
                return 1;
            }
            verification::PrintRegister(conn.name()).cancel(code.code, args[2]);
            out << "Emissão " << verification::grouped(code.code) << " cancelada.\n";
        } else if (command == "set-user") {
            // Five arguments with the command, or six with the state. A name with spaces has to be
            // quoted in the shell, or its words shift the fields after it.
            if (args.size() < 5 || args.size() > 6)
                return usage();
            DeskUser user;
            bool numberOk = false, campusOk = false;
            user.registration = args[1].toLongLong(&numberOk);
            user.name = args[2];
            user.profile = args[3];
            user.campus = args[4].toInt(&campusOk);
            // Nothing is saved unless both numbers were read and the state, if given, is exactly
            // "ativo" or "inativo"; "Ativo" brings up the usage text.
            if (!numberOk || !campusOk || (args.size() == 6 && args[5] != "ativo" && args[5] != "inativo"))
                return usage();
            // Leaving the state out means active, also when the command is run for a user already
            // in the table, so keeping someone inactive takes an explicit "inativo".
            user.active = args.size() < 6 || args[5] == "ativo";
            saveDeskUser(conn.name(), user);
            out << "Usuário " << user.registration << " gravado.\n";
        } else if (command == "verify-history") {
            return verifyHistory(conn.name());
        } else {
            return usage();
        }
    } catch (const Error &e) {  // settings or database
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
