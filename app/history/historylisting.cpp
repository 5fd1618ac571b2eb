/*
 * Turns recorded changes into text as they are read, without gathering them first: write gives
 * history::read a callback that formats a change and puts it straight on the stream. In CSV each
 * change is a complete line. In text, neighbouring changes with one id share a heading, so the
 * last id is carried between calls.
 */
#include "historylisting.h"

namespace vellacor::historylisting {
namespace {

// Same order as the fields in write; a heading added here needs its value at the same position
// there.
const QStringList CsvHeadings{"id", "momento", "usuario", "estacao", "programa", "acao", "tabela", "chave",
                              "num_inscricao", "ano", "codunidade", "coluna", "antes", "depois"};

// Null and empty text both come out empty. A double takes the fewest digits that read back to the
// same number, with a decimal point: 612.5.
QString storedText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

QString shownValue(const history::Change &c, const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("(vazio)");
    QString text = history::displayText(c, v);
    // CR LF is replaced as a pair first, or the CR would stay behind in the line.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" / ")).replace(QLatin1Char('\n'), QLatin1String(" / "));
}

QString rowHeading(const history::Change &c)
{
    const QString who = c.user.isEmpty() ? QStringLiteral("usuário do banco") : QStringLiteral("usuário ") + c.user;
    // The seven texts go in with a single arg call, so a percent sign and digit inside a key is
    // not taken for a placeholder.
    return QStringLiteral("nº %1  %2  %3 — %4 %5 — %6, estação %7, %8")
        .arg(c.id)
        .arg(c.moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), history::actionLabel(c.action),
             history::tableLabel(c.table), c.key, who, c.workstation.isEmpty() ? QStringLiteral("—") : c.workstation,
             c.program);
}

} // namespace

// A quote inside a field is doubled: a;"b" becomes "a;""b""".
QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields) {
        if (f.contains(u';') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r'))
            quoted << u'"' + QString(f).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        else
            quoted << f;
    }
    return quoted.join(u';');
}

qint64 write(const QString &connectionName, const history::Filter &filter, Format format, QTextStream &out)
{
    qint64 written = 0;
    // -1 means no heading written yet, which also keeps a blank line from coming before the first
    // block.
    qint64 lastRow = -1;
    if (format == Format::Csv)
        out << csvLine(CsvHeadings) << "\r\n";
    history::read(connectionName, filter, [&](const history::Change &c) {
        if (format == Format::Csv) {
            out << csvLine({QString::number(c.id), c.moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), c.user,
                            c.workstation, c.program, c.action, c.table, c.key, c.registration, c.year,
                            c.campus ? QString::number(*c.campus) : QString(), c.column, storedText(c.before),
                            storedText(c.after)})
                << "\r\n";
        } else {
            if (c.id != lastRow)
                out << (lastRow < 0 ? "" : "\n") << rowHeading(c) << '\n';
            out << "    " << c.column << ": " << shownValue(c, c.before) << " -> " << shownValue(c, c.after) << '\n';
        }
        lastRow = c.id;
        ++written;
        return true;
    });
    return written;
}

} // namespace vellacor::historylisting
