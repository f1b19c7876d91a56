/*
 * Reads, locates and opens the financial periods of a cash register in TRegPeriodo. DescribeClass
 * maps the key, the id strategy and the plain fields. Load runs its own SELECT, joined to the
 * users table, and fills the object through LoadFromDataSet, which also reads the opening and
 * closing records that the mapping leaves out. Abrir fills the opening record, asks PodeAbrir for
 * reasons to refuse, then inserts the row atomically and calls OnAlterado. Registradora creates
 * and loads the register object lazily from idRegistradora_. Load, LocalizarPeriodoDoDia and
 * PodeAbrir each borrow the record's query and free it before returning or throwing.
 */
#include "backoffice/finance/UPeriodoFinanceiro.h"

#include <cmath>

#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/finance/URegistradora.h"
#include "foundation/VntFormat.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

// The inner JOIN supplies AberturaNomeUsuario, so a period is returned only when its opening user
// has a row in TGerUsuario.
constexpr const char* kSelectPeriodo =
    "SELECT p.*, u.nome AS AberturaNomeUsuario FROM TRegPeriodo p JOIN TGerUsuario u ON "
    "u.IdUsuario=p.AberturaIdUsuario WHERE p.Empresa=%d AND p.IdPeriodo=%d";
// Compares AberturaData for equality with the bound date; when several periods match,
// LocalizarPeriodoDoDia uses the first row returned.
constexpr const char* kPeriodoDoDia =
    "SELECT IdPeriodo                        FROM   TRegPeriodo                      WHERE  "
    "Empresa        = :Empresa          AND  IdRegistradora = :IdRegistradora   AND  AberturaData  "
    " = :Data           ";
// Finds closed periods (Status 2, psFechado) of the same company and register opened after the
// given date; vnt::DataParaSql writes that date into the text.
constexpr const char* kFechadoPosterior =
    "SELECT IdPeriodo, AberturaData FROM   TRegPeriodo             WHERE  Empresa        = %d      "
    " AND  IdRegistradora = %d       AND  AberturaData > %s         AND  Status        = 2       ";

// A date and a time column read as one date-time.
vnt::TDateTime DataHora(const vnt::IQuery& q, std::string_view data, std::string_view hora) {
    // The time column, when present in the result, is added as the fraction of the day: 45000.0
    // plus 0.5 is noon of that day. Without it only the date column counts.
    vnt::TDateTime valor = q.FieldByName(data).AsDateTime();
    if (q.FieldExists(hora)) valor += q.FieldByName(hora).AsDateTime();
    return valor;
}

// The day of a date-time (its time of day dropped).
vnt::TDateTime SoData(vnt::TDateTime valor) {
    // Truncation drops the fraction, so 45000.75 becomes 45000.0.
    return std::trunc(valor);
}

}  // namespace

void TPeriodoFinanceiro::DescribeClass(vnt::TRecordClassBuilder<TPeriodoFinanceiro>& c) {
    // Empresa is a key column and IdPeriodo uses the max-plus-one strategy. Abertura, Fechamento,
    // the register object and OnAlterado are not mapped; LoadFromDataSet, Abrir and AssignTo
    // handle them.
    c.Table("TRegPeriodo")
        .Key("Empresa", &TPeriodoFinanceiro::Empresa)
        .Id("IdPeriodo", &TPeriodoFinanceiro::IdPeriodo, vnt::TIdStrategy::MaxPlusOne)
        .Field("IdPeriodoPDV", &TPeriodoFinanceiro::IdPeriodoPDV)
        .Field("IdRegistradora", &TPeriodoFinanceiro::idRegistradora_)
        .Field("Status", &TPeriodoFinanceiro::Status)
        .Field("IdAtendente", &TPeriodoFinanceiro::IdAtendente)
        .Field("IdUsuarioPeriodo", &TPeriodoFinanceiro::IdUsuarioPeriodo)
        .Field("DinheiroInicial", &TPeriodoFinanceiro::DinheiroInicial)
        .Field("DinheiroApurado", &TPeriodoFinanceiro::DinheiroApurado)
        .Field("DinheiroExistente", &TPeriodoFinanceiro::DinheiroExistente)
        .Field("DinheiroProximoDia", &TPeriodoFinanceiro::DinheiroProximoDia)
        .Field("ChequeApurado", &TPeriodoFinanceiro::ChequeApurado)
        .Field("ChequeInformado", &TPeriodoFinanceiro::ChequeInformado);
}

TPeriodoFinanceiro::TPeriodoFinanceiro() : Empresa(EmpresaDeTrabalho()) {
    // Starts the opening time at now, so PodeAbrir has a date to check even when it is called
    // before Abrir.
    Abertura.DataHora = vnt::Now();
}

TPeriodoFinanceiro::~TPeriodoFinanceiro() = default;

void TPeriodoFinanceiro::AssignTo(vnt::TPersistentObject& dest) const {
    vnt::TActiveRecord::AssignTo(dest);
    // The cast requires dest to be a TPeriodoFinanceiro.
    auto& alvo = static_cast<TPeriodoFinanceiro&>(dest);
    alvo.Abertura = Abertura;
    alvo.Fechamento = Fechamento;
    alvo.OnAlterado = OnAlterado;
    // Copies the register in depth. The target keeps its own TRegistradora, created when missing
    // and filled by Assign, or dropped when this period has none, so the two periods never share
    // one object.
    if (registradora_ == nullptr) {
        alvo.registradora_.reset();
    } else {
        if (alvo.registradora_ == nullptr) alvo.registradora_ = std::make_unique<TRegistradora>();
        alvo.registradora_->Assign(*registradora_);
    }
}

void TPeriodoFinanceiro::Load(std::int32_t idPeriodo) {
    // Only the ids are reset. Other fields and State keep their values.
    if (idPeriodo == 0) {
        IdPeriodo = 0;
        IdPeriodoPDV.clear();
        return;
    }
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(vnt::FormatStr(kSelectPeriodo, Empresa, idPeriodo));
    // No row means not found. This includes an id that belongs to another company, since the
    // SELECT filters on this object's Empresa.
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        throw EPeriodoNaoEncontrado(vnt::FormatStr("Período %d não encontrado!", idPeriodo));
    }
    LoadFromDataSet(q);
    State = rsPersisted;
    FreeQuery();
}

void TPeriodoFinanceiro::LoadFromDataSet(const vnt::IQuery& q) {
    Empresa = q.FieldByName("Empresa").AsInteger();
    IdPeriodo = q.FieldByName("IdPeriodo").AsInteger();
    IdPeriodoPDV = q.FieldByName("IdPeriodoPDV").AsString();
    idRegistradora_ = q.FieldByName("IdRegistradora").AsInteger();
    Status = static_cast<std::uint8_t>(q.FieldByName("Status").AsInteger());
    IdAtendente = q.FieldByName("IdAtendente").AsInteger();
    Abertura.DataHora = DataHora(q, "AberturaData", "AberturaHora");
    Abertura.IdUsuario = q.FieldByName("AberturaIdUsuario").AsInteger();
    // The name column comes only from Load's joined SELECT; other datasets leave the name empty.
    Abertura.NomeUsuario =
        q.FieldExists("AberturaNomeUsuario") ? q.FieldByName("AberturaNomeUsuario").AsString() : "";
    Fechamento.DataHora = DataHora(q, "FechamentoData", "FechamentoHora");
    Fechamento.IdUsuario = q.FieldByName("FechamentoIdUsuario").AsInteger();
    // The closing user's name is never read, so it is cleared rather than kept from an earlier
    // load.
    Fechamento.NomeUsuario.clear();
    IdUsuarioPeriodo = q.FieldByName("IdUsuarioPeriodo").AsInteger();
    // Currency keeps four decimals: the money columns arrive rounded to them.
    DinheiroInicial = q.FieldByName("DinheiroInicial").AsCurrency();
    DinheiroApurado = q.FieldByName("DinheiroApurado").AsCurrency();
    DinheiroExistente = q.FieldByName("DinheiroExistente").AsCurrency();
    DinheiroProximoDia = q.FieldByName("DinheiroProximoDia").AsCurrency();
    ChequeApurado = q.FieldByName("ChequeApurado").AsCurrency();
    ChequeInformado = q.FieldByName("ChequeInformado").AsCurrency();
    LoadedFromDataSet = true;
}

void TPeriodoFinanceiro::Reload() {
    Load(IdPeriodo);
}

bool TPeriodoFinanceiro::LocalizarPeriodoDoDia(std::int32_t idRegistradora) {
    vnt::IQuery& q = Query();
    q.Close();
    q.SetSQL(kPeriodoDoDia);
    q.ParamByName("Empresa").SetAsInteger(Empresa);
    q.ParamByName("IdRegistradora").SetAsInteger(idRegistradora);
    q.ParamByName("Data").SetAsDateTime(vnt::Date());
    if (!vnt::ReopenDataSet(q)) {
        FreeQuery();
        return false;
    }
    // The id is read before FreeQuery because Load reuses the same record query.
    const std::int32_t id = q.FieldByName("IdPeriodo").AsInteger();
    FreeQuery();
    Load(id);
    return true;
}

void TPeriodoFinanceiro::SetIdRegistradora(std::int32_t id) {
    idRegistradora_ = id;
    if (registradora_ != nullptr) registradora_->Empresa = Empresa;
}

TRegistradora& TPeriodoFinanceiro::Registradora() {
    if (registradora_ == nullptr) {
        registradora_ = std::make_unique<TRegistradora>();
        registradora_->Empresa = Empresa;
    }
    // Reads again whenever the cached register's id differs from idRegistradora_, so
    // SetIdRegistradora takes effect on the next call; with the same id the cached object is
    // returned as is.
    if (registradora_->IdRegistradora != idRegistradora_) registradora_->Load(idRegistradora_);
    return *registradora_;
}

bool TPeriodoFinanceiro::Abrir(std::int32_t idUsuario, vnt::TDateTime dataHora) {
    Abertura.DataHora = dataHora != 0 ? dataHora : vnt::Now();
    Abertura.IdUsuario = idUsuario != 0 ? idUsuario : UsuarioDeTrabalho();
    // The opening record is set before the check, so it stays filled even when PodeAbrir refuses.
    if (!PodeAbrir()) return false;

    vnt::TAtomicSave::Run(Connection(), [this] {
        // Nothing was opened unless the row is written: the object stays as it was.
        vnt::TAtomicSave::RememberValue(this, IdPeriodo);
        vnt::TAtomicSave::RememberValue(this, Status);
        // The id is taken inside the atomic unit, from GetProximoIdMax over the company's
        // TRegPeriodo rows.
        IdPeriodo = GetProximoIdMax("TRegPeriodo", "IdPeriodo", Empresa);
        Status = psAberto;
        FreeQuery();
        vnt::TQueryBuilder& b = QueryBuilder();
        b.NewStatement(vnt::qkInsert, "TRegPeriodo");
        b.AddValue("Empresa", Empresa);
        b.AddValue("IdPeriodo", IdPeriodo);
        b.AddValue("IdPeriodoPDV", IdPeriodoPDV);
        b.AddValue("IdRegistradora", idRegistradora_);
        b.AddValue("IdAtendente", IdAtendente);
        b.AddValue("AberturaData", vnt::TVariant::FromDateTime(Abertura.DataHora));
        b.AddValue("AberturaHora", vnt::TVariant::FromDateTime(Abertura.DataHora));
        b.AddValue("AberturaIdUsuario", Abertura.IdUsuario);
        b.AddValue("IdUsuarioPeriodo", IdUsuarioPeriodo);
        b.AddValue("Status", static_cast<std::int32_t>(Status));
        b.Execute();
    });
    // State and OnAlterado change only after Run succeeds; a throw from the insert leaves both
    // untouched.
    State = rsPersisted;
    if (OnAlterado) OnAlterado(*this);
    return true;
}

bool TPeriodoFinanceiro::PodeAbrir() {
    // Clears Errors first so only this check's reasons remain. Each failing check adds its reason
    // instead of stopping at the first.
    Errors().Clear();
    if (idRegistradora_ == 0) Errors().Add("É necessário informar uma Registradora para o Período");

    const vnt::TDateTime hoje = vnt::Date();
    const vnt::TDateTime dataAbertura = SoData(Abertura.DataHora);
    // Compares days, not times: an opening later today passes, while one dated tomorrow fails.
    if (hoje < dataAbertura)
        Errors().Add(
            vnt::FormatStr("Não é permitido abrir períodos com data posterior a atual! Data do "
                           "período: %s Data atual: %s",
                           vnt::FormatDataBarra(dataAbertura), vnt::FormatDataBarra(hoje)));

    // The registers from 100 on belong to points of sale, which keep their own periods.
    if (idRegistradora_ < 100) {
        vnt::IQuery& q = Query();
        q.Close();
        q.SetSQL(vnt::FormatStr(kFechadoPosterior, Empresa, idRegistradora_,
                                vnt::DataParaSql(dataAbertura)));
        // Any row found is a refusal; the message names only the first period returned.
        if (vnt::ReopenDataSet(q))
            Errors().Add(
                vnt::FormatStr("Não foi possível abrir o período !!!\r\nExiste(m) período(s) "
                               "fechado com data posterior à este. \r\nPeríodo: %d \r\nData: %s ",
                               q.FieldByName("IdPeriodo").AsInteger(),
                               vnt::FormatDataBarra(q.FieldByName("AberturaData").AsDateTime())));
        FreeQuery();
    }
    // True exactly when no check added a reason.
    return Errors().IsEmpty();
}

}  // namespace norta
