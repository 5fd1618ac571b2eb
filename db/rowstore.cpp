/*
 * Packs each row of values into one byte string and unpacks it on reading. encode() writes a tag
 * and then the value's bytes; decode() and skip() walk that same layout, so a change to one must
 * be made in all three. RowStore::row() decodes a whole row, while value() jumps to one value by
 * the offsets index() noted for the row read last. value() refills that cache although it is
 * const, so threads must not read one store at the same time.
 */
#include "rowstore.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>

#include <cstring>

namespace vellacor {

namespace {

// Tags of the encoded values.
enum Tag : char {
    Null,
    Text,      // length, then UTF-8
    Real,      // a double
    Whole,     // a qlonglong
    Moment,    // a local date and time: Julian day, milliseconds of the day
    UtcMoment, // the same in UTC (dates and times as the database stores them)
    Other,     // any other value through QDataStream: length, then its bytes
};

// Writes the value in the machine's own byte order, which take() expects back.
template <typename T>
void put(QByteArray &out, T v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

template <typename T>
T take(const char *&p)
{
    T v;
    // Copied, as p can stand at an address not aligned for T.
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Lengths below 255 take one byte, longer ones five.
void putLength(QByteArray &out, qsizetype n)
{
    if (n < 255) {
        out.append(char(n));
    } else {
        // 255 announces the four-byte form: 254 takes one byte, while 300 takes this marker and a
        // quint32.
        out.append(char(255));
        put<quint32>(out, quint32(n));
    }
}

qsizetype takeLength(const char *&p)
{
    const auto first = static_cast<unsigned char>(*p++);
    return first < 255 ? first : take<quint32>(p);
}

void encode(QByteArray &out, const QVariant &v)
{
    // A null comes back as an invalid QVariant, without its type.
    if (v.isNull()) {
        out.append(char(Null));
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        out.append(char(Text));
        putLength(out, utf8.size());
        out.append(utf8);
        return;
    }
    case QMetaType::Double:
        out.append(char(Real));
        put<double>(out, v.toDouble());
        return;
    case QMetaType::LongLong:
        out.append(char(Whole));
        put<qlonglong>(out, v.toLongLong());
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // The tag has room for local time and UTC only; a date with another zone or offset goes
        // through QDataStream below, which keeps it.
        if (dt.timeSpec() == Qt::LocalTime || dt.timeSpec() == Qt::UTC) {
            out.append(char(dt.timeSpec() == Qt::UTC ? UtcMoment : Moment));
            put<qint64>(out, dt.date().toJulianDay());
            put<qint32>(out, dt.time().msecsSinceStartOfDay());
            return;
        }
        break;
    }
    default:
        break;
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << v;
    out.append(char(Other));
    putLength(out, bytes.size());
    out.append(bytes);
}

// Decodes the value at p and moves p past it.
QVariant decode(const char *&p)
{
    switch (Tag(*p++)) {
    case Null: return {};
    case Text: {
        const qsizetype n = takeLength(p);
        const QString s = QString::fromUtf8(p, n);
        p += n;
        return s;
    }
    case Real: return take<double>(p);
    case Whole: return take<qlonglong>(p);
    case Moment:
    case UtcMoment: {
        // p has already passed the tag, so p[-1] is the tag itself.
        const Qt::TimeSpec zone = p[-1] == UtcMoment ? Qt::UTC : Qt::LocalTime;
        // Read in a statement of its own: inside one call, the order in which the two take() calls
        // ran would not be certain.
        const QDate date = QDate::fromJulianDay(take<qint64>(p));
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(take<qint32>(p)), zone);
    }
    case Other: {
        const qsizetype n = takeLength(p);
        QVariant v;
        QDataStream stream(QByteArray::fromRawData(p, n));
        stream >> v;
        p += n;
        return v;
    }
    }
    return {};
}

// Moves p past the value at it.
void skip(const char *&p)
{
    switch (Tag(*p++)) {
    case Null: return;
    case Text:
    case Other: {
        const qsizetype n = takeLength(p);
        p += n;
        return;
    }
    case Real:
    case Whole: p += 8; return;
    case Moment:
    // Eight bytes for the Julian day and four for the milliseconds.
    case UtcMoment: p += 12; return;
    }
}

} // namespace

QByteArray RowStore::encoded(const QVariantList &row)
{
    QByteArray out;
    out.reserve(row.size() * 8);
    for (const QVariant &v : row)
        encode(out, v);
    // The reservation was a guess of 8 bytes a value; what is left over is given back, as the row
    // is kept.
    out.squeeze();
    return out;
}

QVariantList RowStore::row(qsizetype at) const
{
    const QByteArray &bytes = m_rows.at(at);
    QVariantList out;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end)
        out.append(decode(p));
    return out;
}

// Notes where each value starts: a null, the text "ab" and a double start at 0, 1 and 5, since the
// text takes a tag, a length byte and two bytes.
void RowStore::index(qsizetype at) const
{
    const QByteArray &bytes = m_rows.at(at);
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    m_starts.clear();
    for (const char *p = begin; p < end; skip(p))
        m_starts.append(quint32(p - begin));
    m_indexedRow = at;
}

QVariant RowStore::value(qsizetype at, int column) const
{
    // Insert, set, removeAt and clear reset m_indexedRow, so a match means the offsets still fit
    // the row. append() need not, as it moves no existing row.
    if (at != m_indexedRow)
        index(at);
    if (column < 0 || column >= m_starts.size())
        return {};
    const char *p = m_rows.at(at).constData() + m_starts.at(column);
    return decode(p);
}

} // namespace vellacor
