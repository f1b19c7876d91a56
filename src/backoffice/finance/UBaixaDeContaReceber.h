#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/clients/UCliente.h"
#include "backoffice/finance/UContaReceber.h"
#include "backoffice/finance/URecebimento.h"
#include "backoffice/finance/URegistroFinanceiro.h"
#include "foundation/VntException.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntEventBus.h"

namespace norta {

// A settlement the stored rows do not allow: nothing settled, no movement, or an instalment
// that another program changed since it was selected. Nothing of it is written.
using vnt::VntException;
VNT_DECLARE_EXCEPTION(EBaixaRecusada, VntException);

// The settlement values of one instalment (TRecBaixaParcela) over the instalment itself.
class TBaixaDeParcela : public TParcelaReceber {
public:
    VNT_DECLARE_RECORD_CLASS(TBaixaDeParcela, TParcelaReceber);

    // An empty, unselected settled instalment of the working company.
    TBaixaDeParcela();
    // A copy of Parcela's fields; OrigemJuros := Juros, OrigemMulta := Multa, OrigemDesconto
    // := 0; not selected.
    explicit TBaixaDeParcela(const TParcelaReceber& parcela);
    // Releases the instalment's lock when it is still selected.
    ~TBaixaDeParcela() override;

    // A settled instalment loaded by id with its settlement values; nullptr when the
    // instalment or its settled row does not exist.
    static std::unique_ptr<TBaixaDeParcela> FindById(std::int32_t idParcela);
    // The instalment's own read, then its first settled row. Throws vnt::ERecordNotFound
    // "Dados para título baixado de código igual a <id> não encontrado" without one.
    void LoadParcela(std::int32_t idParcela) override;

    // 1 selects (locks the instalment, payment values from what it owes now), 0 deselects
    // (releases the lock, payment values 0), -1 toggles; Recalcular follows. Throws
    // vnt::ERegistroEmUso when another holder has the instalment locked.
    void Selecionar(int valor);
    // Derives ValorBaixado, SaldoParcela and JurosAcumulado from the payment values, then
    // tells the listener.
    void Recalcular();
    // Releases the instalment's lock when this object holds it.
    void LiberaBloqueio();
    // Selected without taking a lock (a settlement read back from the database).
    void MarcaSelecionada() { Selecionada = true; }

    // Called at the end of every Recalcular.
    std::function<void(TBaixaDeParcela&)> OnAlterada;

    std::int32_t IdBaixa = 0;
    vnt::TDateTime Data = 0;
    vnt::Currency ValorRecebido;
    vnt::Currency Desconto;
    vnt::Currency JurosBaixa;
    vnt::Currency MultaBaixa;
    vnt::Currency ValorBaixado;  // principal settled
    vnt::Currency JurosAcumulado;
    vnt::Currency SaldoParcela;
    vnt::Currency DespesaCobranca;
    vnt::Currency OrigemJuros;
    vnt::Currency OrigemMulta;
    vnt::Currency OrigemDesconto;
    vnt::Currency OrigemPendente;
    bool Selecionada = false;

private:
    bool bloqueada_ = false;
};

// The settled instalments of a settlement; clearing or freeing the list releases the lock of
// every item.
class TParcelasBaixadas : public vnt::TActiveCollectionOf<TBaixaDeParcela> {
public:
    TParcelasBaixadas() = default;
    std::string ClassName() const override { return "TParcelasBaixadas"; }
    // Releases every item's lock, then empties the list.
    void Clear() override;
};

// Totals of the selected instalments of a settlement.
struct TTotaisDaBaixa {
    std::int32_t Quantidade = 0;
    vnt::Currency ValorRecebido;
    vnt::Currency Desconto;
    vnt::Currency ValorBaixado;
    vnt::Currency Saldo;
    vnt::Currency JurosAcumulado;
    vnt::Currency Multa;
    vnt::Currency Juros;
    vnt::Currency Pendente;
    vnt::Currency OrigemDesconto;
    vnt::Currency OrigemJuros;
    vnt::Currency OrigemMulta;
    vnt::Currency PendenteAVencer;
    vnt::Currency PendenteVencido;
};

class TBaixaDeContaReceber;

// Posted on the process's event bus once a settlement is saved.
class TEventoBaixaRecebimento : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoBaixaRecebimento, vnt::TEvent)
    explicit TEventoBaixaRecebimento(TBaixaDeContaReceber& baixa) : Baixa(baixa) {}
    TBaixaDeContaReceber& Baixa;
};

// A settlement of instalments of an account receivable (TRecBaixa) with its financial
// register, settled instalments and receipt.
//
// The instalments it selects stay locked against the other applications until they are
// deselected or the settlement is freed.
class TBaixaDeContaReceber : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TBaixaDeContaReceber, vnt::TActiveRecord);

    // An empty settlement of the working company, origin "BAIXA", dated today.
    TBaixaDeContaReceber();
    // A settlement of every instalment of Conta, each read again and selected in full (and
    // locked). Throws vnt::ERegistroEmUso when an instalment is locked by another holder
    // (the locks already taken are released) and the database's errors.
    explicit TBaixaDeContaReceber(TContaReceber& conta);
    // Releases the locks of the selected instalments.
    ~TBaixaDeContaReceber() override;

    // Reads settlement Id with its register and settled instalments (nothing for 0 or the id
    // held). Throws vnt::ERecordNotFound "Baixa de contas a receber não encontrada !!!
    // (IdBaixa: <id>)".
    void Load(std::int32_t idBaixa) override;
    // IdBaixa, IdRegistro, DataMovimento, Origem and Valido of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Writes register, settlement row, settled instalments, payment forms and financial
    // movements, and distributes the discount, in one transaction: on failure nothing stays
    // written and the ids are put back. First, in that transaction, every selected
    // instalment is locked and read again (after waiting, up to the lock time-out, for a
    // program that holds it). Posts TEventoBaixaRecebimento after it. Throws EBaixaRecusada
    // without a settled instalment or a movement, or when an instalment is no longer valid or
    // open as it was selected; the database's errors (a closed period among them) and what
    // the entities refuse.
    void Save() override;
    vnt::TPrimaryKey GetPrimaryKey() const override;

    // Marks settlement IdBaixa and register IdRegistro invalid and removes their movements,
    // cheques and released commissions, in one transaction.
    static void CancelarBaixa(std::int32_t idBaixa, std::int32_t idRegistro);
    // True when an instalment (number above 0) of document IdDocumento of the working company
    // has a row in a valid settlement; throws on a database error.
    static bool DocumentoTemBaixaValida(std::int32_t idDocumento);

    TParcelasBaixadas& Parcelas() { return *parcelas_; }
    TTotaisDaBaixa& Totais() { return totais_; }
    TRegistroFinanceiro& Registro() { return *registro_; }
    TRecebimentoBaixa& Recebimento() { return *recebimento_; }
    TCliente& Cliente() { return *cliente_; }
    // Recomputes the totals and SaldoCliente (unless suspended), then tells the listener.
    void CalculaTotais();
    // While true, CalculaTotais does nothing.
    bool TotaisSuspensos = false;
    // Called after every recomputation of the totals.
    std::function<void(TBaixaDeContaReceber&)> OnAlterada;

    std::int32_t Empresa = 0;
    std::int32_t IdBaixa = 0;
    std::int32_t IdRegistro = 0;
    vnt::TDateTime DataMovimento = 0;
    std::string Origem = "BAIXA";
    bool Valido = true;  // read only
    std::string Observacao;
    std::int32_t IdTipoDocumento = 0;
    std::int32_t IdRenegociacao = 0;
    vnt::Currency SaldoCliente;

private:
    void Adiciona(std::unique_ptr<TBaixaDeParcela> parcela);
    void PreparaRecebimento();
    void GravaLinha();
    void GravaParcelas();
    // Throws EBaixaRecusada for a settlement that would stand for no settled instalment or
    // no movement.
    void ExigeConteudo() const;
    // Locks each selected instalment's row and compares it with what was selected.
    void ConfereParcelasTravadas();
    // The instalment's row, locked for this save; throws ELockTimeout naming TRECPARCELA when
    // another transaction holds it past LockTimeout.
    vnt::IQueryPtr TravaParcela(std::int32_t idParcela);

    std::unique_ptr<TCliente> cliente_;
    std::unique_ptr<TParcelasBaixadas> parcelas_;
    TTotaisDaBaixa totais_;
    std::unique_ptr<TRegistroFinanceiro> registro_;
    std::unique_ptr<TRecebimentoBaixa> recebimento_;
    vnt::Currency valorDocumento_;
};

}  // namespace norta
