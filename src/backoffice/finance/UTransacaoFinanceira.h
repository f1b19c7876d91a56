#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

class TCliente;

// A financial account of the working company (TCtaConta): a cash box or a bank account.
class TContaFinanceira : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TContaFinanceira, vnt::TActiveRecord);

    // Values of Tipo: 0 a cash account, anything else an account with bank data.
    enum : std::uint8_t { tcCaixa = 0 };

    // An empty account of the working company.
    TContaFinanceira();

    // Reads the account Id of the company; nothing for 0 or the id already read. Throws
    // vnt::ERecordNotFound "Conta Financeira <id> não encontrado !!!".
    void Load(std::int32_t id) override;
    // The columns of TCtaConta of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Empty for a cash account, else "BANCO - DESCRICAO (AG: agência-dígito CC: conta-dígito)".
    std::string ToString() const override;

    std::int32_t Empresa = 0;
    std::int32_t IdConta = 0;
    std::uint8_t Tipo = tcCaixa;
    std::string Descricao;
    bool Ativa = true;
    double SaldoInicial = 0;
    double SaldoAtual = 0;
    std::string Banco;
    std::string Agencia;
    std::string AgenciaDigito;
    std::string Conta;
    std::string ContaDigito;
    bool AceitaPix = false;
    std::string Usuario;
    std::int32_t IdPlanoConta = 0;
    bool Fluxo = true;
    std::string Titular;
    std::string TitularCnpj;
};

// A financial operation of the working company (TCtaOperacao): its letter makes a movement a
// credit or a debit, its kind picks the extra rows a movement writes.
class TOperacaoFinanceira : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TOperacaoFinanceira, vnt::TActiveRecord);

    // Values of TipoOperacao.
    enum : std::uint8_t {
        toNormal = 0,
        toDepositoBancario = 1,
        toChequeEmpresa = 2,
        toTransferencia = 3,
        toDescontoCheque = 4,
        toDepositoCliente = 5,
        toUsoCredito = 6,
        toTransferenciaPix = 7,
    };

    // An empty operation of the working company (a credit).
    TOperacaoFinanceira();

    // Id 0 empties the operation; the id already read reads nothing; otherwise reads the
    // operation of the company. Throws vnt::ERecordNotFound "Operação Financeira não
    // encontrada!!! (Id Registro = <id>)".
    void Load(std::int32_t id) override;
    // The columns of TCtaOperacao of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    std::string GetTableName() const override { return "TCtaOperacao"; }

    // The name of an operation kind ("Normal", "Deposito Bancário", ...); empty for an
    // unknown kind.
    static std::string NomeTipoOperacao(int tipo);

    std::int32_t Empresa = 0;
    std::int32_t IdOperacao = 0;
    std::string Descricao;
    std::string DebitoCredito = "C";
    std::uint8_t TipoOperacao = toNormal;
    bool Registradora = false;
    bool Colaborador = false;
    bool PossuiConciliacao = false;
    bool PossuiVencimento = false;
    bool PermiteAlterarCusto = true;
    bool PermiteAlterarTipoCusto = true;
    bool CustoPredefinido = false;
    bool ImprimeRecibo = false;
    bool Ativa = true;

private:
    void Esvazia();
};

// One movement on a financial account (TCtaLancamento), with its cost-centre and patrimony
// apportionment. A transfer writes a second row, the counterpart on the other account.
//
// State: new after construction; persisted after Load. Save does not change it; a movement
// marked for deletion is deleted by Save.
class TTransacaoFinanceira : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TTransacaoFinanceira, vnt::TActiveRecord);

    // A new credit of the working company (also its branch), written as the working user.
    TTransacaoFinanceira();
    ~TTransacaoFinanceira() override;

    // A movement loaded with Id; nullptr when there is none.
    static std::unique_ptr<TTransacaoFinanceira> FindById(std::int32_t idLancamento);

    // IdConta := Id and Conta read with it, when Id differs. Throws what
    // TContaFinanceira::Load throws (the movement is then unchanged).
    void SetIdConta(std::int32_t id);
    // The same for IdConta2 and Conta2.
    void SetIdConta2(std::int32_t id);
    // When Id differs: IdOperacao := Id, Operacao read with it, Tipo := "C" for an operation
    // whose letter is "C", else "D". Throws what TOperacaoFinanceira::Load throws (the
    // movement is then unchanged).
    void SetIdOperacao(std::int32_t id);
    // IdCliente := Id (the client is read again when next needed).
    void SetIdPessoa(std::int32_t id);
    // Complemento := Texto in upper case, accented letters included.
    void SetHistorico(const std::string& texto);
    // When X differs from Valor: Valor := X, Dinheiro := X - Cheque.
    void SetValor(double valor);
    // When X differs from Dinheiro: Dinheiro := X, Valor := X + Cheque.
    void SetDinheiro(double valor);
    // When X differs from Cheque: Cheque := X, Valor := Dinheiro + X.
    void SetCheque(double valor);

    // The account, second account and operation of the ids held (read when they changed).
    // Throw what their Load throws.
    TContaFinanceira& Conta();
    TContaFinanceira& Conta2();
    TOperacaoFinanceira& Operacao();
    // The apportionment on cost centres (kind 0) and patrimony items (kind 1), based on
    // Valor when first used; saved with the movement as its origin.
    TLancamentosCentroCusto& CentrosCusto();
    TLancamentosCentroCusto& Patrimonios();
    // An instant payment is attached (its id is held).
    bool Pix() const { return !IdTransacaoPix.empty(); }

    // Id 0 does nothing; otherwise reads the movement of the company. Throws
    // vnt::ERecordNotFound "Lançamento <id> não encontrado.".
    void Load(std::int32_t idLancamento) override;
    // Clear, then reads the company's first movement of that employee entry; false when
    // there is none.
    bool LoadByColLancamento(std::int32_t idColLancamento);
    // The columns of the current row, its patrimony apportionment (the cost-centre one starts
    // empty) and whether cheques moved with it. The secondary row of a transfer loads the main row
    // instead (ERecordNotFound as Load when it is gone).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // New or persisted: the apportionment rows of the movement replaced, the row written
    // when Valor is not 0 (a new one gets the company's next id), the counterpart of a
    // transfer, the customer credit of a client deposit or use of credit. Marked for
    // deletion: its rows removed. All of it or nothing, joining an enclosing save; on
    // failure the ids are put back. Throws vnt::VntException before writing anything for
    // what this program cannot write (origin "CTA", cheques moved with the movement), and the
    // database's errors (MOVIMENTOFECHADO for a closed period).
    void Save() override;
    // "PIX " and the account's text for an instant payment; otherwise "Recebimento" for a
    // credit operation, else "Pagamento", followed by " com Conta Financeira". Reads the
    // operation when it is not read yet.
    std::string ToString() const override;
    // The display row: Empresa, IdConta, Conta ("003-DESCRICAO"), IdOperacao, Operacao,
    // Data, Valor, Complemento, IdCheque, Cheque, Vencimento and InstancePtr, for the columns
    // the row has.
    void SaveToDataSet(vnt::TDataSetRows& dataSet) const override;
    // Zeroes the ids, the values and the dates, empties Complemento; the operation becomes
    // none (Tipo "C").
    virtual void Clear();
    // Empresa and IdLancamento.
    vnt::TPrimaryKey GetPrimaryKey() const override;
    // Copies every field, the state and copies of the apportionment into another
    // TTransacaoFinanceira (its account and operation are read again when used). Throws
    // vnt::EAssertionFailed for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    std::int32_t Empresa = 0;
    std::int32_t IdFilial = 0;
    std::int32_t IdLancamento = 0;
    std::int32_t IdConta = 0;
    std::int32_t IdConta2 = 0;
    std::int32_t IdOperacao = 0;
    std::string Tipo = "C";
    double Valor = 0;  // always Dinheiro + Cheque
    double Dinheiro = 0;
    double Cheque = 0;
    vnt::TDateTime Data = 0;
    vnt::TDateTime Vencimento = 0;
    vnt::TDateTime Conciliacao = 0;
    std::string Origem;
    std::string Complemento;  // held in upper case
    std::int32_t IdPeriodo = 0;
    std::int32_t IdRegistro = 0;
    std::int32_t IdCliente = 0;
    std::int32_t IdFornecedor = 0;
    std::int32_t IdColaborador = 0;
    std::int32_t IdRecBaixa = 0;
    std::int32_t IdPagBaixa = 0;
    std::int32_t IdQuitacao = 0;
    std::int32_t IdTransferencia = 0;
    std::int32_t IdDeposito = 0;
    std::int32_t IdCheque = 0;
    std::int32_t IdRecibo = 0;
    std::int32_t IdTipoDespesa = 0;
    std::int32_t IdOrigem = 0;
    std::int32_t PagDocumento = 0;
    std::int32_t IdColLancamento = 0;
    std::string Usuario;
    std::string IdTransacaoPix;

private:
    void LeColunas(const vnt::IQuery& q);
    void RecusaCaminhosAusentes() const;
    void Grava();
    void GravaLinha();
    void GravaContrapartida();
    void GravaRateio();
    void GravaCredito();
    void Exclui();
    bool Transferencia();
    std::string NomeContraparte();

    std::unique_ptr<TContaFinanceira> conta_;
    std::unique_ptr<TContaFinanceira> conta2_;
    std::unique_ptr<TOperacaoFinanceira> operacao_;
    std::unique_ptr<TCliente> cliente_;
    std::unique_ptr<TLancamentosCentroCusto> centros_;
    std::unique_ptr<TLancamentosCentroCusto> patrimonios_;
    bool movimentouCheques_ = false;
};

// The movements of a receipt, owned, with their running totals.
class TTransacoesFinanceiras : public vnt::TActiveCollection {
public:
    TTransacoesFinanceiras();

    std::string ClassName() const override { return "TTransacoesFinanceiras"; }

    // Takes Movimento and appends it; its Valor goes to TotalPix for an instant payment,
    // else to TotalContas. Returns its index.
    int Add(std::unique_ptr<TTransacaoFinanceira> movimento);
    // The same for any record; throws vnt::EAssertionFailed for one that is no movement.
    int Add(std::unique_ptr<vnt::TActiveRecord> item) override;
    // Throws vnt::EListError "List index out of bounds (<index>)".
    TTransacaoFinanceira& Items(int index) const {
        return static_cast<TTransacaoFinanceira&>(TActiveCollection::Items(index));
    }
    TTransacaoFinanceira& operator[](int index) const { return Items(index); }
    vnt::TActiveCollectionIterator<TTransacaoFinanceira> begin() const {
        return vnt::TActiveCollectionIterator<TTransacaoFinanceira>(ItemList().begin());
    }
    vnt::TActiveCollectionIterator<TTransacaoFinanceira> end() const {
        return vnt::TActiveCollectionIterator<TTransacaoFinanceira>(ItemList().end());
    }
    // Takes the movement out of its total, then out of the list (freed); its former index.
    int Remove(vnt::TActiveRecord& item) override;
    // Frees every movement; both totals back to 0.
    void Clear() override;
    // TotalContas + TotalPix.
    double Total() const { return TotalContas + TotalPix; }

    double TotalPix = 0;
    double TotalContas = 0;
};

}  // namespace norta
