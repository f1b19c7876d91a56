#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// Kinds of owner of apportionment entries: the value of TCCUMovimento.ORIGEM, which names the
// column that holds the owner's id.
enum : std::uint8_t {
    olNenhuma = 0,        // no origin
    olPagDocumento = 1,   // IdPagDocumento: account payable document
    olRecDocumento = 2,   // IdRecDocumento: account receivable document
    olRegistro = 3,       // IdRegistro: financial register
    olCtaLancamento = 4,  // IdCtaLancamento: financial transaction
    olCustoCredito = 5,   // IdCustoCredito: cost credit
    olColLancamento = 6,  // IdColLancamento: employee entry
};

// Kinds of apportionment (TIPOLANCAMENTO).
enum : std::uint8_t {
    tlCentroCusto = 0,
    tlPatrimonio = 1,
};

// Entry type codes, stored as the letters "R", "P" and "L" (TIPO).
enum : std::uint8_t {
    ttR = 0,  // "R": the only type collections write and read
    ttP = 1,  // "P"
    ttL = 2,  // "L"
};

// The owner of a set of entries: its kind (ol...) and its id.
struct TOrigemLancamento {
    std::uint8_t Tipo = olNenhuma;
    std::int32_t Id = 0;
};

// The column of TCCUMovimento that holds an owner of that kind; empty for olNenhuma and for
// unknown kinds.
std::string ColunaOrigem(std::uint8_t tipo);
// The kind read from a stored ORIGEM: values outside 0..6 count as olNenhuma.
std::uint8_t TipoOrigemLido(std::int32_t valor);
// The letter of an entry type code: 1 "P", 2 "L", anything else "R".
std::string LetraTipo(std::uint8_t tipo);
// The code of a stored letter: "L" 2, "P" 1, any other text 0.
std::uint8_t TipoDaLetra(const std::string& letra);

// A patrimony item as the apportionment sees it. The patrimony module provides the items.
class IPatrimonio {
public:
    virtual ~IPatrimonio() = default;
    virtual std::int32_t IdPatrimonio() const = 0;
    // An independent copy of the item.
    virtual std::unique_ptr<IPatrimonio> Clone() const = 0;
};

// Finds a patrimony item by id, nullptr when there is none. Empty until the patrimony module
// sets it: without it, patrimony entries of stored rows are skipped on load.
extern std::function<std::unique_ptr<IPatrimonio>(std::int32_t id)> BuscaPatrimonio;

class TLancamentosCentroCusto;

// One apportioned value (a row of TCCUMovimento) on a cost centre or a patrimony item. Owns
// the cost centre or item given to it. Written only by its collection's Save, always as a new
// row.
class TLancamentoCentroCusto : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TLancamentoCentroCusto, vnt::TActiveRecord);

    // An entry on that cost centre (TipoLancamento tlCentroCusto, IdCentroCusto its id).
    // Throws vnt::VntException "Centro de Custo não definido!" when it is null.
    TLancamentoCentroCusto(std::unique_ptr<TCentroCusto> centroCusto, double valor,
                           double auxiliar);
    // An entry on that patrimony item (TipoLancamento tlPatrimonio, IdPatrimonio its id).
    // Throws vnt::VntException "Patrimônio não definido!" when it is null.
    TLancamentoCentroCusto(std::unique_ptr<IPatrimonio> patrimonio, double valor, double auxiliar);
    // A copy of Source (AssignTo), in no collection.
    explicit TLancamentoCentroCusto(const TLancamentoCentroCusto& source);

    // Inserts the row with the next IDMOVIMENTO of the company and the shared values of its
    // collection, in one transaction with the statements of an enclosing save. IdMovimento is
    // not changed. Throws vnt::VntException "Lançamento de centro de custo sem coleção!"
    // outside a collection, vnt::VntException "Origem de lançamento inválida: <n>" for an
    // unknown origin kind, and the database's errors.
    void Save() override;
    // IDMOVIMENTO, IDCENTROCUSTO, IDPATRIMONIO, TIPO, TIPOLANCAMENTO, DATA, VALOR and INDICE
    // of the current row (NULL as 0).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Copies every field and a copy of the cost centre or item into another entry (which
    // keeps its collection). Throws vnt::EAssertionFailed "Assertion failure
    // (CentroCusto/ULancamentoCentroCusto)" for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    // The collection the entry was added to (nullptr before).
    TLancamentosCentroCusto* Owner() const { return owner_; }
    // The cost centre or patrimony item given to the constructor (nullptr for the other kind).
    TCentroCusto* CentroCusto() const { return centroCusto_.get(); }
    IPatrimonio* Patrimonio() const { return patrimonio_.get(); }

    std::int32_t IdMovimento = 0;
    std::int32_t IdCentroCusto = 0;
    std::int32_t IdPatrimonio = 0;
    std::uint8_t Tipo = ttR;
    std::uint8_t TipoLancamento = tlCentroCusto;
    vnt::TDateTime Data = 0;
    double Valor = 0;
    double Auxiliar = 0;  // copied along, never stored
    double Indice = 0;    // read only

private:
    friend class TLancamentosCentroCusto;

    std::unique_ptr<TCentroCusto> centroCusto_;
    std::unique_ptr<IPatrimonio> patrimonio_;
    TLancamentosCentroCusto* owner_ = nullptr;
};

// The entries of one kind (cost centres or patrimony items) of one owner document, and the
// values every row of them shares. Owns its entries.
class TLancamentosCentroCusto : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TLancamentosCentroCusto, vnt::TActiveRecord);

    // An empty collection of that kind (tlCentroCusto or tlPatrimonio).
    explicit TLancamentosCentroCusto(std::uint8_t tipoLancamento = tlCentroCusto);

    // Takes Entry (sets its collection) and appends it; returns its index.
    int Add(std::unique_ptr<TLancamentoCentroCusto> entry);
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws vnt::EListError "List index out of bounds (<index>)".
    TLancamentoCentroCusto& Items(int index) const;
    // Frees every entry.
    void Clear() { items_.clear(); }

    // Every entry in order with the collection's Data, type "R" and kind, all in one
    // transaction: nothing is written when one fails. An empty collection writes nothing.
    void Save() override;
    // Clear, then the company's rows of type "R" of this kind for Origem; rows whose cost
    // centre (or item) no longer exists are skipped. Nothing is read for olNenhuma or an
    // unknown kind. Throws the database's errors.
    void LoadByOrigem(const TOrigemLancamento& origem);
    // ClienteFornecedor, Observacao, IdRegistro, IdPeriodo, IdCustoCredito and Origem from the
    // current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // The const overload, then one entry per row from the current one to the end.
    void LoadFromDataSet(vnt::IQuery& dataSet);
    // Copies the shared values and copies of the entries into another collection. Throws
    // vnt::EAssertionFailed "Assertion failure (CentroCusto/ULancamentoCentroCusto)" for any
    // other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    // Deletes the working company's rows of that kind for Origem; the rows deleted (none for
    // olNenhuma or an unknown kind). Throws the database's errors.
    static int DeleteByOrigem(std::uint8_t tipoLancamento, const TOrigemLancamento& origem);

    std::uint8_t TipoLancamento() const { return tipoLancamento_; }

    TOrigemLancamento Origem;
    vnt::TDateTime Data = 0;
    double ValorBase = 0;
    std::string ClienteFornecedor;
    std::string Observacao;  // the first 255 characters are stored
    std::int32_t IdRegistro = 0;
    std::int32_t IdPeriodo = 0;
    std::int32_t IdCustoCredito = 0;  // read only

private:
    std::uint8_t tipoLancamento_;
    std::vector<std::unique_ptr<TLancamentoCentroCusto>> items_;
};

}  // namespace norta
