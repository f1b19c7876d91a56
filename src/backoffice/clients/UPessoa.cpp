/*
 * Converts person-kind codes to and from their one-letter form, and stores CpfCnpj as digits only
 * while returning it formatted.
 */
#include "backoffice/clients/UPessoa.h"

#include "backoffice/fiscal/UDocumentos.h"
#include "foundation/VntStrUtils.h"

namespace norta {

std::string LetraDaPessoa(std::uint8_t pessoa) {
    switch (pessoa) {
        case pessoaJuridica:
            return "J";
        case pessoaEstrangeira:
            return "E";
        // Any code other than legal or foreign maps to "F".
        default:
            return "F";
    }
}

std::uint8_t PessoaDaLetra(std::string_view letra) {
    // The letter is trimmed and uppercased. Anything else, including an empty text, reads as a
    // natural person.
    const std::string l = vnt::UpperAscii(vnt::Trim(letra));
    if (l == "J") return pessoaJuridica;
    if (l == "E") return pessoaEstrangeira;
    return pessoaFisica;
}

void TPessoa::DescribeClass(vnt::TRecordClassBuilder<TPessoa>& c) {
    c.Table("TGerPessoa").Field("NOME", &TPessoa::Nome);
}

std::string TPessoa::CpfCnpj() const {
    return FormataCpfCnpj(cpfCnpj_);
}

void TPessoa::SetCpfCnpj(std::string_view documento) {
    cpfCnpj_ = SomenteDigitos(documento);
}

}  // namespace norta
