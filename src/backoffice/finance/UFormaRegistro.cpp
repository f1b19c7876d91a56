/*
 * Writes the payment forms of a financial register as rows of TRegRegistroForma and names their
 * kinds. The caller sets IdRegistro and the other fields and calls Save. Save checks the register
 * and the kind, takes a new id from a generator and inserts one row inside vnt::TAtomicSave::Run,
 * adding only the columns that the form's kind uses. NomeTipoForma maps a kind code to its display
 * name through a table indexed by that code.
 */
#include "backoffice/finance/UFormaRegistro.h"

#include <iterator>

#include "backoffice/core/UContextoTrabalho.h"
#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

constexpr const char* kSource = "Financeiro/UFormaRegistro";
constexpr const char* kTabela = "TRegRegistroForma";

// Keeps only the ASCII digits of texto, in order, so "12.345/0001-99" becomes "12345000199"; text
// with no digits gives an empty string.
std::string SoDigitos(const std::string& texto) {
    std::string digitos;
    for (char c : texto)
        if (c >= '0' && c <= '9') digitos += c;
    return digitos;
}

}  // namespace

void TFormaRegistro::DescribeClass(vnt::TRecordClassBuilder<TFormaRegistro>& c) {
    c.Table(kTabela);
}

TFormaRegistro::TFormaRegistro() : Empresa(EmpresaDeTrabalho()) {}

std::string TFormaRegistro::NomeTipoForma(int tipo) {
    static const char* const nomes[] = {
        "Indefinido",
        "Dinheiro",
        "Cheque",
        "Cartão",
        "Crediário",
        "Crédito",
        "Vale troco concedido",
        "Vale troco recebido",
        "Parcelas Abatidas",
        "Cheque Utilizado",
        "Convênio",
        "Sem Financeiro",
        "Conta Financeira",
        "Ticket",
        "Conta a Pagar",
        "Pix",
    };
    // The table has 16 names, so codes 0 to 15 map to them and any other code gives an empty
    // string; for example, 12 gives "Conta Financeira".
    if (tipo < 0 || tipo >= static_cast<int>(std::size(nomes))) return {};
    return nomes[tipo];
}

void TFormaRegistro::Save() {
    // Fails for 0 or a negative IdRegistro, before anything is written.
    vnt::Assert(IdRegistro >= 1, "IdRegistro deve estar definido nesse ponto", kSource);
    if (TipoForma == 16 || TipoForma == 17)
        throw vnt::VntException(
            vnt::FormatStr("Tipo de forma de registro não utilizado: %d", TipoForma));
    vnt::TAtomicSave::Run(Connection(), [this] {
        vnt::TAtomicSave::RememberValue(this, IdRegistroForma);
        // A fresh generator id is taken on every call, so saving the same object twice inserts two
        // rows.
        IdRegistroForma = static_cast<std::int32_t>(vnt::GenNextId("TRegRegistroForma_Gen"));
        vnt::TQueryBuilder& b = QueryBuilder();
        b.NewStatement(vnt::qkInsert, kTabela);
        b.AddValue("Empresa", Empresa);
        b.AddValue("IdRegistroForma", IdRegistroForma);
        b.AddValue("IdRegistro", IdRegistro);
        b.AddValue("Valor", Valor);
        b.AddValue("Descricao", Descricao);
        b.AddValue("TipoForma", static_cast<std::int32_t>(TipoForma));
        b.AddValue("TipoValor", static_cast<std::int32_t>(TipoValor));
        b.AddValue("IdPedido", IdPedido);
        b.AddValue("IdCheque", IdCheque);
        b.AddValue("IdParcela", IdParcela);
        b.AddValue("Vencimento", vnt::TVariant::FromDateTime(Vencimento));
        // Cards add brand, type, capture, NSU, authorisation, the acquirer's CNPJ as digits and
        // the instalment count. Crediário adds only the instalment count, and Pix adds its
        // transaction id. Every other kind leaves these columns out of the insert.
        if (TipoForma == tfCartao) {
            b.AddValue("tipo_bandeira", TipoBandeira);
            b.AddValue("cartao_tipo", CartaoTipo);
            b.AddValue("forma_captura", FormaCaptura);
            b.AddValue("NSU", NSU);
            b.AddValue("numero_autorizacao", NumeroAutorizacao);
            b.AddValue("cnpj_adquirente", SoDigitos(CnpjAdquirente));
            b.AddValue("QtdeParcela", QtdeParcela);
        } else if (TipoForma == tfCrediario) {
            b.AddValue("QtdeParcela", QtdeParcela);
        } else if (TipoForma == tfPix) {
            b.AddValue("IdTransacaoPix", IdTransacaoPix);
        }
        b.Execute();
    });
}

}  // namespace norta
