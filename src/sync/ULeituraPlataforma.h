#pragma once

// How the job reads the platform's records: the conventions every phase shares.

#include <cstddef>
#include <exception>
#include <string>

#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntJson.h"
#include "foundation/VntMoney.h"

namespace soltra {

// A record the job refuses once read: what it says agrees with no account it may touch. The
// paging loop refuses it alone with this message.
using vnt::VntException;
VNT_DECLARE_EXCEPTION(ERegistroRecusado, VntException);

// True when the record's uc_number is stored exactly as sent: one that is not (outside the
// code page, a double quote, longer than the column) would be taken for another unit's.
bool UcGravavel(const vnt::TJsonObject& registro);

// A bill's id for the log lines: as sent, whatever it is.
std::string IdParaMensagem(const vnt::TJsonObject& conta);

// Where a record sits, for a record that says nothing of itself.
std::string Posicao(int pagina, std::size_t posicao);

// The bill's id when it can be the number of its account: a text or an integer, not blank,
// stored exactly as sent (the code page, the column's length, no control characters or
// double quotes) and not ending in a blank, which the database would not tell apart from the
// same id without it. Throws EJsonError saying why otherwise.
std::string IdGravavel(const vnt::TJsonObject& conta);

// A record for the refusal lines: its id member (CampoId) as sent, with its place on the page
// when the id does not tell it apart (absent, blank, not an identifier); Registro nullptr for
// an item that is not an object. Never throws but for memory.
std::string NomeDoRegistro(const vnt::TJsonObject* registro, const char* campoId, int pagina,
                           std::size_t posicao);

// A date-time field of a platform record (a bill, its payment): sent with a blank or a "T"
// between date and time. Throws ERegistroRecusado naming the field for a text that is no
// date-time of the calendar.
vnt::TDateTime DataDoRegistro(const vnt::TJsonObject& registro, const char* campo);

// A date-time as a statement writes it: equal texts store the same value.
std::string DataGravada(vnt::TDateTime valor);

// Money of the platform as the money columns store it: the number in units of 1/10000
// (halves to the even neighbour), then to the cent. Throws ERegistroRecusado naming the field
// for a number no money column can hold, EJsonError for one that cannot be read.
vnt::Currency DinheiroDaPlataforma(const vnt::TJsonObject& objeto, const char* campo);

// Whether an error concerns one record rather than the run: ERegistroRecusado, a member the
// JSON reader cannot read (EJsonError, raised by nothing else inside a record's handling), an
// entity's validation of what the record holds (EValidationError). Such a record is refused
// alone and the phase goes on; anything else ends the run.
bool ErroDoRegistro(const std::exception& e);

}  // namespace soltra
