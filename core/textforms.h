#pragma once
// The texts the users see and type: pt-BR decimal comma, dd/MM/yyyy dates.
// Shared by the data layer, the grids and the report layer.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace vellacor {

enum class FieldType { Text, Integer, Float, Date };

namespace text {

const QLocale &locale();
QString fromValue(const QVariant &value, FieldType type);
// Reads a typed text; an empty text is a null value, a text that cannot be
// read as the type gives nothing.
std::optional<QVariant> toValue(const QString &text, FieldType type);
// The message for a text toValue could not read (`fieldName` may be empty).
QString unreadableMessage(const QString &text, FieldType type, const QString &fieldName = {});
QDateTime parseDate(const QString &text, bool *ok);

} // namespace text

} // namespace vellacor
