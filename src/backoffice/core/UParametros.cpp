/*
 * Keeps the process's catalogue of parameters, one object per enumeration value, each holding a
 * built-in default and the value stored in TGerParametros for the current company, user and
 * workstation. SetContexto records that context and calls Reload. Reload first reads every
 * matching row, whose company, user and workstation columns are either this context's or null. It
 * then resets each parameter to its default through CreateDefaults and applies the rows over it in
 * the order they arrived. Parameter objects are created on the first load and reused on later
 * ones, so references taken from Parametro stay valid across reloads. The free Parametro function
 * reaches the same catalogue through the global Parametros pointer.
 */
#include "backoffice/core/UParametros.h"

#include <charconv>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

using vnt::TVariant;

// The trailing blank is part of the statement the other Norta programs run.
constexpr std::string_view kSelectParametros =
    "SELECT Parametro, IdParametro, Valor FROM TGerParametros WHERE (Empresa = :empresa_id OR "
    "Empresa IS NULL) AND (IdUsuario = :usuario_id OR IdUsuario IS NULL) AND (Estacao = "
    ":estacao_nome OR Estacao IS NULL) ";

// Names of the computer and of the user are cut to what their 16-byte buffers held.
constexpr std::size_t kTamanhoNomeEstacao = 15;

// One stored row kept until the whole query has been read.
struct TValorCarregado {
    TParametroEnum Parametro;
    std::int32_t IdParametro;
    std::string Valor;
};

// Trims the text and drops one leading '+', which from_chars rejects. It succeeds only when the
// digits fill the whole text and fit in 32 bits: " +42 " gives 42 and "-7" gives -7, while "",
// "4x" and "99999999999" give false.
bool LeInteiro(std::string_view texto, std::int32_t& valor) {
    const std::string t = vnt::Trim(texto);
    std::string_view digitos = t;
    if (!digitos.empty() && digitos.front() == '+') digitos.remove_prefix(1);
    if (digitos.empty()) return false;
    const auto [fim, erro] =
        std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor);
    return erro == std::errc() && fim == digitos.data() + digitos.size();
}

// The value a null resets a parameter to: empty text, false, or 0. Integer and decimal parameters
// both get an integer 0.
TVariant ZeroDoTipo(TTipoParametro tipo) {
    switch (tipo) {
        case TTipoParametro::Texto:
            return TVariant(std::string());
        case TTipoParametro::Booleano:
            return TVariant(false);
        case TTipoParametro::Inteiro:
        case TTipoParametro::Decimal:
            break;
    }
    return TVariant(0);
}

}  // namespace

std::unique_ptr<TParametros> Parametros;

// Date-times count as text; a Null or Empty default has no kind and is refused.
TTipoParametro TipoDoValor(const TVariant& valor) {
    switch (valor.Kind()) {
        case TVariant::TKind::Integer:
        case TVariant::TKind::Int64:
            return TTipoParametro::Inteiro;
        case TVariant::TKind::Double:
        case TVariant::TKind::Currency:
            return TTipoParametro::Decimal;
        case TVariant::TKind::DateTime:
        case TVariant::TKind::String:
            return TTipoParametro::Texto;
        case TVariant::TKind::Boolean:
            return TTipoParametro::Booleano;
        case TVariant::TKind::Empty:
        case TVariant::TKind::Null:
            break;
    }
    throw vnt::VntException("Tipo de parâmetro não suportado!");
}

// Only the exact lowercase text "true" makes a true boolean. A character default with empty text
// becomes a blank, and a date-time default is read as a number.
vnt::TVariant ValorPadraoDe(const TDefinicaoParametro& definicao) {
    const std::string texto(definicao.Padrao);
    switch (definicao.Tipo) {
        case TTipoPadrao::Booleano:
            return TVariant(texto == "true");
        case TTipoPadrao::Inteiro:
            return TVariant(TVariant(texto).AsInteger());
        case TTipoPadrao::Texto:
            return TVariant(texto);
        case TTipoPadrao::Caractere:
            return TVariant(texto.empty() ? ' ' : texto.front());
        case TTipoPadrao::Moeda:
            return TVariant(TVariant(texto).AsCurrency());
        case TTipoPadrao::DataHora:
            return TVariant::FromDateTime(TVariant(texto).AsDouble());
    }
    throw vnt::VntException("Tipo de parâmetro não suportado!");
}

// ---- TParametro ----

std::int32_t TParametro::AsInteger() const {
    std::int32_t valor = 0;
    // An unreadable value and a stored zero give the same 0.
    return LeInteiro(valor_.AsString(), valor) ? valor : 0;
}

bool TParametro::AsBoolean() const {
    if (tipo_ == TTipoParametro::Booleano) return valor_.AsBoolean();
    // Only the lowest byte counts: 256 gives false and 257 gives true.
    return (static_cast<std::uint32_t>(AsInteger()) & 0xFFu) != 0;
}

double TParametro::AsFloat() const {
    switch (valor_.Kind()) {
        case TVariant::TKind::Double:
        case TVariant::TKind::Currency:
        case TVariant::TKind::Integer:
        case TVariant::TKind::Int64:
            return valor_.AsDouble();
        // Values stored by the other programs use the Brazilian separators.
        case TVariant::TKind::String:
            return vnt::TextoParaNumero(valor_.AsString(), ',', '.');
        default:
            return 0;
    }
}

void TParametro::SetValor(const TVariant& valor) {
    // A null does not set Modificado.
    if (valor.IsNull()) {
        valor_ = ZeroDoTipo(tipo_);
        return;
    }
    const std::string novo = valor.AsString();
    // Values are compared by their text, so a row whose text equals the current value is not
    // applied and the value keeps its kind. For example, the integer 5 keeps its kind when the
    // text "5" arrives.
    if (valor_.AsString() == novo) return;
    // An integer parameter stored empty keeps its default.
    if (tipo_ == TTipoParametro::Inteiro && novo.empty())
        valor_ = valorPadrao_;
    else
        valor_ = valor;
    modificado_ = true;
}

// ---- TParametros ----

TParametros::TParametros(std::int32_t empresa, std::int32_t usuario) {
    // Loads at once, so a database error escapes from the constructor.
    SetContexto(empresa, usuario);
}

TParametros::~TParametros() = default;

std::string TParametros::NomeEstacao() {
    // Each part is cut to 15 characters, so the name has at most 31 characters.
    return vnt::Utf8Left(vnt::HostName(), kTamanhoNomeEstacao) + "-" +
           vnt::Utf8Left(vnt::UserName(), kTamanhoNomeEstacao);
}

void TParametros::SetContexto(std::int32_t empresa, std::int32_t usuario) {
    empresa_ = empresa;
    usuario_ = usuario;
    estacao_ = NomeEstacao();
    Reload();
}

void TParametros::Reload() {
    // Every stored value is read before any parameter is touched, so that a failed read
    // leaves the catalogue as it was.
    std::vector<TValorCarregado> valores;
    {
        // The query lives only in this block, which closes it before the catalogue is rebuilt.
        const vnt::IQueryPtr query = vnt::NewQuery();
        query->SetSQL(std::string(kSelectParametros));
        query->ParamByName("empresa_id").SetAsInteger(empresa_);
        query->ParamByName("usuario_id").SetAsInteger(usuario_);
        query->ParamByName("estacao_nome").SetAsString(estacao_);
        query->Open();
        const vnt::TField nome = query->FieldByName("Parametro");
        const vnt::TField id = query->FieldByName("IdParametro");
        const vnt::TField valor = query->FieldByName("Valor");
        for (; !query->Eof(); query->Next()) {
            const std::optional<TParametroEnum> indice = ProcuraParametro(nome.AsString());
            // Rows naming a parameter this program does not know are skipped.
            if (!indice) continue;
            valores.push_back({*indice, id.AsInteger(), valor.AsString()});
        }
    }

    // Resets every parameter to its default, so a value deleted from the table does not survive a
    // reload.
    CreateDefaults();
    // Rows for every company, user or workstation and rows for this one come in no order:
    // the last one applied wins.
    for (const TValorCarregado& v : valores) {
        TParametro& p = Parametro(v.Parametro);
        p.SetValor(TVariant(v.Valor));
        p.idParametro_ = v.IdParametro;
        // Applying a stored value is not a change, so Modificado is cleared.
        p.modificado_ = false;
    }
    // Marks all the parameters, including those without a stored row.
    for (const auto& p : parametros_) p->carregado_ = true;
}

void TParametros::HandleEvent(std::string_view nome) {
    if (nome == EventoAtualizados) Reload();
}

TParametro& TParametros::Parametro(TParametroEnum indice) const {
    // at throws for an index past ParametroCount. An empty slot means no load has registered the
    // parameter yet, for example after a first Reload failed.
    const std::unique_ptr<TParametro>& p = parametros_.at(static_cast<std::size_t>(indice));
    if (!p) throw vnt::VntException("Os parâmetros do sistema não foram carregados");
    return *p;
}

void TParametros::CreateDefaults() {
    for (const TDefinicaoParametro& d : CatalogoParametros())
        AddParametro(d.Indice, ValorPadraoDe(d), d.Descricao, d.Escopo);
}

void TParametros::AddParametro(TParametroEnum indice, const TVariant& valorPadrao,
                               std::string_view descricao, std::uint8_t escopo) {
    std::unique_ptr<TParametro>& slot = parametros_.at(static_cast<std::size_t>(indice));
    // A parameter keeps its identity across loads: callers may hold on to it.
    if (!slot) slot = std::make_unique<TParametro>();
    TParametro& p = *slot;
    p.indice_ = indice;
    p.nome_ = vnt::UpperAscii(NomeParametro(indice));
    p.descricao_ = descricao;
    // The kind follows the default, so a Null or Empty default throws here.
    p.tipo_ = TipoDoValor(valorPadrao);
    p.valorPadrao_ = valorPadrao;
    p.escopo_ = escopo;
    p.carregado_ = false;
    p.empresa_ = empresa_;
    p.estacao_.clear();
    // Assigned outright rather than compared by text: a default left as the text of an
    // earlier load would convert differently (a decimal "2.5" reads as 25).
    p.valor_ = valorPadrao;
    p.modificado_ = false;
    p.idParametro_ = 0;
    // The user and workstation are recorded only for the scopes that carry them.
    p.idUsuario_ = (escopo & EscopoUsuario) != 0 ? usuario_ : 0;
    if ((escopo & EscopoEstacao) != 0) p.estacao_ = estacao_;
}

// ---- process-wide ----

TParametro& Parametro(TParametroEnum indice) {
    if (!Parametros) throw vnt::VntException("Os parâmetros do sistema não foram carregados");
    return Parametros->Parametro(indice);
}

}  // namespace norta
