/*
 * Serves cell reads to the layouts, raw or as display text, from plain rows or a dataset. Text
 * goes through vellacor::text::fromValue in both cases, with the field type inferred from the
 * value for plain rows and taken from the field's definition for a dataset.
 */
#include "reportdata.h"

#include "dataset.h"

#include <QDateTime>

namespace vellacor::report {

DataSource::~DataSource() = default;

namespace {

FieldType typeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Float;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return FieldType::Integer;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return FieldType::Date;
    default: return FieldType::Text;
    }
}

} // namespace

QVariant TableSource::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(field);
}

QString TableSource::text(int row, const QString &field) const
{
    // A bare QDate becomes midnight of that day, so both date types reach the formatter as a
    // QDateTime.
    QVariant v = value(row, field);
    if (v.typeId() == QMetaType::QDate)
        v = QDateTime(v.toDate(), QTime(0, 0));
    return vellacor::text::fromValue(v, typeOf(v));
}

int DatasetSource::rowCount() const
{
    return m_dataset.isOpen() ? m_dataset.rowCount() : 0;
}

QVariant DatasetSource::value(int row, const QString &field) const
{
    const int index = m_dataset.fieldIndex(field);
    // A closed dataset has rowCount() 0, so this test also keeps valueAt from being reached then.
    if (index < 0 || row < 0 || row >= rowCount())
        return {};
    return m_dataset.valueAt(row, index);
}

QString DatasetSource::text(int row, const QString &field) const
{
    const int index = m_dataset.fieldIndex(field);
    if (index < 0 || row < 0 || row >= rowCount())
        return {};
    return vellacor::text::fromValue(m_dataset.valueAt(row, index), m_dataset.field(index).type);
}

int DatasetSource::currentRow() const
{
    // Without a fixed row, the result follows the dataset's current row at each call.
    return m_row >= 0 ? m_row : m_dataset.currentRow();
}

} // namespace vellacor::report
