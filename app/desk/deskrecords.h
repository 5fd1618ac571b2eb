#pragma once
// The main window's standing datasets, defined in one place (statement, update
// table, inputs) for the main window and for everything that stands in for it.

#include <QString>

namespace vellacor {

class Dataset;

// QryUnidades: the campus record, input CODUNIDADE (integer), with the
// composed ENDERECOCOMPLETO.
void defineCampusRecord(Dataset &campus);
// QryEnem_AreasConhecimento: the institution record.
void defineInstitutionRecord(Dataset &institution);
// QryEnem_Observacoes: the observations by year.
void defineObservations(Dataset &observations);

// A field of a standing record as text; empty when there is no open record.
QString recordText(const Dataset *record, const char *field);

} // namespace vellacor
