#pragma once
// The seal of a history row: SHA-256 over the seal of the row before it and
// the row's own fields, each written as its length in characters, ":" and
// its text (a field without value as "-"), so no two rows read alike. The
// PostgreSQL triggers compute the same text in SQL.

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>

namespace vellacor::history::detail {

// ID, MOMENTO (yyyy-MM-dd HH:mm:ss), USUARIO, ESTACAO, PROGRAMA, ACAO,
// TABELA, CHAVE, NUM_INSCRICAO, ANO, CODUNIDADE, ANTES, DEPOIS, as UTF-8 texts.
constexpr int SealedFieldCount = 13;
using SealedFields = std::array<std::optional<QByteArrayView>, SealedFieldCount>;

// 64 lower-case hexadecimal digits; `previous` is empty for the first row.
// Throws DbError when no SHA-256 can be had.
QByteArray sealOf(QByteArrayView previous, const SealedFields &fields);

} // namespace vellacor::history::detail
