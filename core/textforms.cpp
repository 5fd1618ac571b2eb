/*
 * Turns stored values into the pt-BR text a user sees and reads typed text back, by field type.
 * fromValue and toValue share one locale for numbers, while dates follow fixed patterns that
 * parseDate reads. When toValue gives nothing, unreadableMessage words the answer for the user.
 */
#include "textforms.h"

#include <QRegularExpression>

namespace vellacor::text {

const QLocale &locale()
{
    // Built once, on the first call, so the returned reference stays good for later callers. If
    // groups were not omitted, 1234.5 would show as 1.234,5, which toValue does not accept as a
    // Float.
    static const QLocale ptBr = [] {
        QLocale l(QLocale::Portuguese, QLocale::Brazil);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return ptBr;
}

QString fromValue(const QVariant &value, FieldType type)
{
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::Text: return value.toString();
    case FieldType::Integer: return QString::number(value.toLongLong());
    case FieldType::Float: return locale().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case FieldType::Date: {
        const QDateTime dt = value.toDateTime();
        // Midnight stands for a date without a time, the same QTime(0, 0) that parseDate fills in
        // when none was typed.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString("dd/MM/yyyy");
        return dt.toString("dd/MM/yyyy HH:mm:ss");
    }
    }
    return value.toString();
}

QDateTime parseDate(const QString &input, bool *ok)
{
    *ok = false;
    const QString s = input.trimmed();
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{1,4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() <= 2)
        year += year < 50 ? 2000 : 1900;  // two-digit years as the regional settings read them
    // The text has the day first, QDate takes it last. The pattern alone lets 31/02/2024 through;
    // isValid stops it.
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    if (!m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!t.isValid())
            return {};
    }
    *ok = true;
    return QDateTime(d, t, Qt::UTC);  // a day and time without a zone, as the data layer holds them
}

std::optional<QVariant> toValue(const QString &input, FieldType type)
{
    // A null QVariant is a successful read, distinct from std::nullopt. Blanks alone are not
    // empty: they stay as Text and are unreadable for the other types.
    if (input.isEmpty())
        return QVariant();
    bool ok = false;
    switch (type) {
    case FieldType::Text:
        return QVariant(input);
    case FieldType::Integer: {
        const qlonglong v = locale().toLongLong(input.trimmed(), &ok);
        if (ok)
            return QVariant(v);
        break;
    }
    case FieldType::Float: {
        // A plain decimal with the decimal comma: no thousands separator (which
        // would read "12.345,6" as 12345,6), no exponent, nothing infinite or
        // not a number, so what is stored is what the box showed.
        static const QRegularExpression plainDecimal(QStringLiteral("^[+-]?[0-9]{1,15}(,[0-9]{1,15})?$"));
        const QString typed = input.trimmed();
        if (!plainDecimal.match(typed).hasMatch())
            break;
        const double v = locale().toDouble(typed, &ok);
        if (ok)
            return QVariant(v);
        break;
    }
    case FieldType::Date: {
        const QDateTime v = parseDate(input, &ok);
        if (ok)
            return QVariant(v);
        break;
    }
    }
    return std::nullopt;
}

QString unreadableMessage(const QString &input, FieldType type, const QString &fieldName)
{
    const QString where = fieldName.isEmpty() ? QString() : QStringLiteral(" para o campo '%1'").arg(fieldName);
    if (type == FieldType::Date)
        return QStringLiteral("'%1' não é uma data válida%2.").arg(input, where);
    // One arg call fills both places, so a %2 typed by the user is shown as typed.
    return QStringLiteral("'%1' não é um valor numérico válido%2.").arg(input, where);
}

} // namespace vellacor::text
