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
        default:
            return "F";
    }
}

std::uint8_t PessoaDaLetra(std::string_view letra) {
    const std::string l = vnt::UpperAscii(vnt::Trim(letra));
    if (l == "J") return pessoaJuridica;
    if (l == "E") return pessoaEstrangeira;
    return pessoaFisica;
}

std::string TextoGravavel(std::string_view texto) {
    std::string limpo = vnt::IsValidUtf8(texto) ? vnt::LimitToWin1252(texto)
                                                : vnt::LimitToWin1252(vnt::Win1252ToUtf8(texto));
    // A NUL or other control byte would end or break the statement's literal.
    for (char& c : limpo) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && c != '\t' && c != '\r' && c != '\n') c = ' ';
    }
    return limpo;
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
