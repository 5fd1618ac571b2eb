/*
 * Sets up datasets that the caller owns: each define function gives its dataset a name, a
 * statement and a table to update, and leaves the opening to the caller. The campus record also
 * has an input and an address composed from its row. Once a record is open, recordText reads
 * single fields from it.
 */
#include "deskrecords.h"

#include "dataset.h"

namespace vellacor {

namespace {

// The labels stay even when their fields are blank; only the complement is left out with its
// hyphen. RUA A with SALA 2 begins "RUA A-SALA 2 - Bairro: ".
QString fullAddress(const RowView &r)
{
    QString text = r.string("ENDERECO");
    if (!r.string("COMPLEMENTO").isEmpty())
        text += "-" + r.string("COMPLEMENTO");
    text += " - Bairro: " + r.string("BAIRRO") + " - Cidade/Uf: " + r.string("CIDADE") + "/" + r.string("ESTADO")
          + " - Cep: " + r.string("CEP") + " - Telefone: " + r.string("TELEFONE");
    return text;
}

} // namespace

void defineCampusRecord(Dataset &campus)
{
    campus.setObjectName("QryUnidades");
    campus.setSql(QStringLiteral(
        "SELECT CODUNIDADE, NOME, SIGLA, IMPLANTACAO, ENDERECO, COMPLEMENTO, BAIRRO, CIDADE, ESTADO, CEP, TELEFONE,\n"
        "       NOME_DIRETOR_GERAL, PORTARIA_DIRETOR_GERAL, NOME_COORDENADOR_REG_ACAD,\n"
        "       PORTARIA_COORDENADOR_REG_ACAD, CARGO_DIRECAO, NOMEUNIDADE\n"
        "FROM DOLM_UNIDADES WHERE CODUNIDADE = :CODUNIDADE"));
    campus.setParamType("CODUNIDADE", FieldType::Integer);
    // Only a starting value: Desk sets the campus code before it opens the record.
    campus.setParam("CODUNIDADE", 0);
    campus.setUpdateTable("DOLM_UNIDADES");
    campus.setCalculatedFields({"ENDERECOCOMPLETO"}, [](const RowView &r) { return QVariantList{fullAddress(r)}; });
}

void defineInstitutionRecord(Dataset &institution)
{
    institution.setObjectName("QryEnem_AreasConhecimento");
    institution.setSql(QStringLiteral("select * from ENEM_AREAS_CONHECIMENTO"));
    institution.setUpdateTable("ENEM_AREAS_CONHECIMENTO");
}

QString recordText(const Dataset *record, const char *field)
{
    return record && record->isOpen() ? record->value(QLatin1String(field)).toString() : QString();
}

void defineObservations(Dataset &observations)
{
    observations.setObjectName("QryEnem_Observacoes");
    observations.setSql(QStringLiteral("select * from ENEM_OBSERVACOES order by ANO"));
    observations.setUpdateTable("ENEM_OBSERVACOES");
}

} // namespace vellacor
