#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// Kinds of person of the person registry, as their column letters.
enum : std::uint8_t {
    pessoaJuridica = 0,    // "J"
    pessoaFisica = 1,      // "F"
    pessoaEstrangeira = 2  // "E"
};

// "J" for 0, "F" for 1, "E" for 2; "F" for any other kind.
std::string LetraDaPessoa(std::uint8_t pessoa);
// 0 for "J", 2 for "E" (letter case ignored, blanks around it too), 1 for anything else.
std::uint8_t PessoaDaLetra(std::string_view letra);

// A person of the registry reduced to its name and document; used where only these matter.
class TPessoa : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TPessoa, vnt::TActiveRecord);

    std::string Nome;

    // The document formatted as a CPF or CNPJ (unchanged when it is neither).
    std::string CpfCnpj() const;
    // Keeps the digits of the document.
    void SetCpfCnpj(std::string_view documento);

private:
    std::string cpfCnpj_;
};

}  // namespace norta
