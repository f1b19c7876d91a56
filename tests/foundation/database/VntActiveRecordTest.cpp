/*
 * Tests the active-record layer: primary-key helpers, error lists, the class registry built by
 * DescribeClass and in-memory collections, then round trips against a database set up through
 * test::DatabaseTest. Test entities declare their table, key columns, id strategy, fields and
 * detail classes through TRecordClassBuilder. The database fixture creates the tables before each
 * test and clears vnt::TableList on both sides. The database tests check which statements run,
 * through a statement trace, and how each strategy draws ids. They also check that validation runs
 * before any statement, and that a failed save rolls back its rows and restores the record's id
 * and state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntTableMetadata.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using vnt::Currency;
using vnt::TActiveRecord;
using vnt::TIdStrategy;
using vnt::TPrimaryKey;
using vnt::TRecordClassBuilder;
using vnt::TVariant;

// ---------------------------------------------------------------------------------------
// Test entities

// A one-to-one detail of TMestre, keyed by the master's key.
class TDetalhe : public vnt::TActiveRecordDetail {
public:
    VNT_DECLARE_RECORD_CLASS(TDetalhe, vnt::TActiveRecordDetail);
    std::string Observacao;
};

// The detail declares only its table and one field; the key columns EMPRESA and IDMESTRE come from
// the master, as the stored row in the detail test shows.
void TDetalhe::DescribeClass(TRecordClassBuilder<TDetalhe>& c) {
    c.Table("TARDETALHE").Field("OBSERVACAO", &TDetalhe::Observacao);
}

// Master record: id MAX + 1 within the company, a validation, one detail class.
class TMestre : public TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TMestre, TActiveRecord);

    // Both overrides defer to the base: SaveRecord for the write, and LoadRecord, which returns
    // false when no row matches.
    void Save() override { SaveRecord(); }
    void Load(std::int32_t id) override {
        // This class builds its own not-found message, whereas TSimples uses the form that appends
        // "(Id Registro = ...)".
        if (!LoadRecord(id))
            throw vnt::ERecordNotFound("Mestre " + std::to_string(id) + " não encontrado!");
    }
    // The list is cleared first so errors from an earlier call do not pile up; codes 1 and 2 tell
    // the two rules apart.
    bool Validate() override {
        Errors().Clear();
        if (Nome.empty()) Errors().Add(1, "Descrição não informada");
        if (Valor < Currency()) Errors().Add(2, "Valor negativo");
        return Errors().IsEmpty();
    }
    // The detail is looked up by the master's current primary key; the tests show it is loaded on
    // the first request and the same object is returned after that.
    TDetalhe& Detalhe() { return Details().GetDetail<TDetalhe>(GetPrimaryKey()); }

    // Empresa starts at 1, so records that never set it are keyed and numbered within company 1.
    std::int32_t Empresa = 1;
    std::int32_t IdMestre = 0;
    std::string Nome;
    Currency Valor;
    bool Ativo = true;
    vnt::TDateTime Data = 0;
};

// Key marks a key column that is never drawn, and Id marks the drawn one, so the primary key is
// EMPRESA then IDMESTRE and MAX + 1 is counted per company (company 2 starts again at 1 below).
// Detail links TDetalhe so that save, load and delete carry it along.
void TMestre::DescribeClass(TRecordClassBuilder<TMestre>& c) {
    c.Table("TARMESTRE")
        .Key("EMPRESA", &TMestre::Empresa)
        .Id("IDMESTRE", &TMestre::IdMestre, TIdStrategy::MaxPlusOne)
        .Field("NOME", &TMestre::Nome)
        .Field("VALOR", &TMestre::Valor)
        .Field("ATIVO", &TMestre::Ativo)
        .Field("DATA", &TMestre::Data, vnt::TPropertyKind::DateTime)
        .Detail(TDetalhe::StaticClass());
}

// Records of one integer id and a name, one class per id strategy.
template <class Self>
class TSimples : public TActiveRecord {
public:
    void Save() override { SaveRecord(); }
    void Load(std::int32_t id) override {
        // Uses the two-argument ERecordNotFound, whose message ends in "(Id Registro = <id>)", as
        // the round-trip test expects.
        if (!LoadRecord(id)) throw vnt::ERecordNotFound("Registro não encontrado", id);
    }
    std::int32_t Id = 0;
    std::string Nome;
};

class TGerado : public TSimples<TGerado> {
public:
    // The registered parent is TActiveRecord itself, and TSimples adds only Save, Load and the two
    // fields.
    VNT_DECLARE_RECORD_CLASS(TGerado, TActiveRecord);
};
void TGerado::DescribeClass(TRecordClassBuilder<TGerado>& c) {
    // Generator strategy: the round-trip test expects ids 1 and 2 without creating a generator
    // beforehand; per the registry test, the name follows the table name plus "_Gen".
    c.Table("TARGERADO")
        .Id("ID", &TGerado::Id, TIdStrategy::Generator)
        .Field("NOME", &TGerado::Nome);
}

class TIdentidade : public TSimples<TIdentidade> {
public:
    VNT_DECLARE_RECORD_CLASS(TIdentidade, TActiveRecord);
};
void TIdentidade::DescribeClass(TRecordClassBuilder<TIdentidade>& c) {
    // Returning strategy: TARIDENTIDADE's identity column assigns the id, and the record reads it
    // back from the insert.
    c.Table("TARIDENTIDADE")
        .Id("ID", &TIdentidade::Id, TIdStrategy::Returning)
        .Field("NOME", &TIdentidade::Nome);
}

class TChaveDada : public TSimples<TChaveDada> {
public:
    VNT_DECLARE_RECORD_CLASS(TChaveDada, TActiveRecord);
};
void TChaveDada::DescribeClass(TRecordClassBuilder<TChaveDada>& c) {
    // None strategy: the id the caller sets is written as given.
    c.Table("TARCHAVE")
        .Id("ID", &TChaveDada::Id, TIdStrategy::None)
        .Field("NOME", &TChaveDada::Nome);
}

class TMaximo : public TSimples<TMaximo> {
public:
    VNT_DECLARE_RECORD_CLASS(TMaximo, TActiveRecord);
};
void TMaximo::DescribeClass(TRecordClassBuilder<TMaximo>& c) {
    // MaxPlusOne strategy without a key column, so MAX is taken over the whole table.
    c.Table("TARMAXIMO")
        .Id("ID", &TMaximo::Id, TIdStrategy::MaxPlusOne)
        .Field("NOME", &TMaximo::Nome);
}

// Its next id comes from its own statement.
class TComProximo : public TMaximo {
public:
    VNT_DECLARE_RECORD_CLASS(TComProximo, TMaximo);
    // Replaces the statement GetProximoId runs; changing Sql changes the next id, as the
    // GetProximoIdMax test does.
    std::string GetQueryProximoId() const override { return Sql; }
    std::string Sql = "SELECT MAX(ID) ID FROM TARMAXIMO";
};
// Describes nothing of its own, so it inherits TMaximo's table, which the test checks through
// GetTableName.
void TComProximo::DescribeClass(TRecordClassBuilder<TComProximo>&) {}

// A class that declares nothing: the base's defaults.
class TSemChave : public TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TSemChave, TActiveRecord);
};
// With no description the table name falls back to the class name, and key-dependent calls throw,
// as OperacoesNaoImplementadas checks.
void TSemChave::DescribeClass(TRecordClassBuilder<TSemChave>&) {}

class TMestres : public vnt::TActiveCollectionOf<TMestre> {
public:
    std::string ClassName() const override { return "TMestres"; }
};

// At least eight uppercase hex digits, the same form ToString uses after "$".
std::string Endereco(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// Turns any std::exception into "ClassName: message" so a test can compare one string; "(nenhuma
// exceção)" marks a call that did not throw.
template <class F>
std::string MensagemDe(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return std::string(vnt::ExceptionClassName(e)) + ": " + e.what();
    }
    return "(nenhuma exceção)";
}

// ---------------------------------------------------------------------------------------
// Primary keys

TEST(TPrimaryKey, KeyToWhere) {
    struct Caso {
        const char* nome;
        TPrimaryKey chave;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"receber", vnt::MakePrimaryKey({"Empresa", 1, "IdDocumento", 57}),
         "Empresa=1 AND IdDocumento=57"},
        {"aspas dobradas", vnt::MakePrimaryKey({"Empresa", 1, "Chave", "O'Neil"}),
         "Empresa=1 AND Chave='O''Neil'"},
        {"inteiro de 64 bits", vnt::MakePrimaryKey({"Id", std::int64_t{5000000000}}),
         "Id=5000000000"},
        {"caractere", vnt::MakePrimaryKey({"Tipo", 'R'}), "Tipo='R'"},
        {"negativo", vnt::MakePrimaryKey({"Id", -3}), "Id=-3"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Pairs are joined with AND. Text and char values are quoted, with single quotes doubled
        // ("O'Neil" becomes 'O''Neil'), and integers, including 64-bit and negative ones, are
        // written bare.
        EXPECT_EQ(vnt::KeyToWhere(c.chave), c.esperado);
    }
}

TEST(TPrimaryKey, DefinicaoInvalida) {
    struct Caso {
        const char* nome;
        std::function<void()> acao;
    };
    const std::vector<Caso> casos = {
        {"tres elementos",
         [] {
             vnt::MakePrimaryKey({"Empresa", 1, "Id"});
         }},
        {"nome que nao e texto",
         [] {
             vnt::MakePrimaryKey({1, 2});
         }},
        {"nome vazio",
         [] {
             vnt::MakePrimaryKey({"", 2});
         }},
        {"nome com SQL",
         [] {
             vnt::MakePrimaryKey({"Id=1 OR 1", 2});
         }},
        {"KeyToWhere de chave impar", [] { vnt::KeyToWhere(TPrimaryKey{TVariant("Id")}); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // An odd pair count, a name that is not text, an empty name, or a name that is not a plain
        // column name all raise this same error, as does KeyToWhere on a one-element key.
        EXPECT_EQ(MensagemDe(c.acao), "EActiveRecordError: Invalid PrimaryKey definition");
    }
}

TEST(TPrimaryKey, IsKeyEmptyOlhaSoOUltimoValor) {
    struct Caso {
        const char* nome;
        TPrimaryKey chave;
        bool vazia;
    };
    const std::vector<Caso> casos = {
        {"sem pares", {}, true},
        {"id 0", vnt::MakePrimaryKey({"Id", 0}), true},
        {"id negativo", vnt::MakePrimaryKey({"Id", -1}), true},
        {"id 1", vnt::MakePrimaryKey({"Id", 1}), false},
        {"empresa preenchida, id 0", vnt::MakePrimaryKey({"Empresa", 1, "Id", 0}), true},
        {"empresa 0, id 5", vnt::MakePrimaryKey({"Empresa", 0, "Id", 5}), false},
        {"texto vazio", vnt::MakePrimaryKey({"Chave", ""}), true},
        {"texto", vnt::MakePrimaryKey({"Chave", "A"}), false},
        {"nulo", vnt::MakePrimaryKey({"Id", TVariant::Null()}), true},
        {"64 bits", vnt::MakePrimaryKey({"Id", std::int64_t{1} << 40}), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Only the last pair decides: 0, negative, empty text and Null count as empty, so
        // Empresa=1 with Id=0 is empty, while Empresa=0 with Id=5 is not.
        EXPECT_EQ(vnt::IsKeyEmpty(c.chave), c.vazia);
    }
}

TEST(TPrimaryKey, ApplyPrimaryKeyEIsCompositeKey) {
    std::vector<std::string> chamadas;
    // The callback runs once per pair, in order, and every value arrives as String kind, even the
    // integer 1.
    vnt::ApplyPrimaryKey(vnt::MakePrimaryKey({"Empresa", 1, "Chave", "O'Neil"}),
                         [&](const std::string& nome, const TVariant& valor) {
                             EXPECT_EQ(valor.Kind(), TVariant::TKind::String);
                             chamadas.push_back(nome + "=" + valor.AsString());
                         });
    EXPECT_EQ(chamadas, (std::vector<std::string>{"Empresa=1", "Chave=O'Neil"}));
    EXPECT_FALSE(vnt::IsCompositeKey(vnt::MakePrimaryKey({"Id", 1})));
    EXPECT_TRUE(vnt::IsCompositeKey(vnt::MakePrimaryKey({"Empresa", 1, "Id", 1})));
    // A key counts as composite when it has more than one pair, and KeyColumnList joins the names
    // with ", ".
    EXPECT_EQ(vnt::KeyColumnList(vnt::MakePrimaryKey({"Empresa", 1, "Id", 1})), "Empresa, Id");
}

// ---------------------------------------------------------------------------------------
// Error list

TEST(TErrorList, GetTextEListas) {
    vnt::TErrorList lista;
    EXPECT_EQ(lista.Text(), "");
    // Get is checked even on an empty list, and the message carries the index as passed.
    EXPECT_EQ(MensagemDe([&] { lista.Get(-1); }), "EListError: List index out of bounds (-1)");
    lista.Add("primeiro");
    lista.Add(7, "segundo");
    // The TError fields are code, message and data, in that order, as the checks below read them.
    lista.AddError(vnt::TError{9, "terceiro", 42});

    struct Caso {
        int indice;
        const char* mensagem;
        int codigo;
    };
    // Negative indexes count from the end, so with three items -1 is the last and -3 the first; 3
    // and -4 fall outside.
    for (const Caso& c : std::vector<Caso>{{0, "primeiro", 0},
                                           {1, "segundo", 7},
                                           {2, "terceiro", 9},
                                           {-1, "terceiro", 9},
                                           {-3, "primeiro", 0}}) {
        SCOPED_TRACE(c.indice);
        EXPECT_EQ(lista.Get(c.indice).Message, c.mensagem);
        EXPECT_EQ(lista.Get(c.indice).Code, c.codigo);
    }
    EXPECT_EQ(lista.Get(2).Data, 42);
    for (int indice : {3, -4}) {
        SCOPED_TRACE(indice);
        EXPECT_EQ(MensagemDe([&] { lista.Get(indice); }),
                  "EListError: List index out of bounds (" + std::to_string(indice) + ")");
    }
    // Text joins the messages with CRLF, with no trailing separator.
    EXPECT_EQ(lista.Text(), "primeiro\r\nsegundo\r\nterceiro");

    vnt::TErrorList outra;
    outra.Add("antes");
    outra.AddList(lista);
    EXPECT_EQ(outra.Count(), 4);
    // Adding a list to itself doubles it, from 4 entries to 8.
    outra.AddList(outra);
    EXPECT_EQ(outra.Count(), 8);
    outra.Assign(lista);
    EXPECT_EQ(outra.Text(), lista.Text());

    // EValidationError takes its what() text from the list's Text and keeps a copy of the list.
    const vnt::EValidationError erro(lista);
    EXPECT_STREQ(erro.what(), "primeiro\r\nsegundo\r\nterceiro");
    EXPECT_STREQ(erro.ClassName(), "EValidationError");
    EXPECT_EQ(erro.Errors().Count(), 3);
}

// ---------------------------------------------------------------------------------------
// Registry and base behaviour (no database needed)

TEST(TActiveRecord, PropriedadesRegistradas) {
    TMestre m;
    struct Caso {
        const char* coluna;
        TVariant entrada;
        TVariant lido;
    };
    const std::vector<Caso> casos = {
        {"nome", "Usina", "Usina"},
        {"NOME", TVariant::Null(), ""},
        {"IdMestre", "12", 12},
        {"Valor", 1234.5, Currency::FromUnits(12345000)},
        {"ATIVO", "S", true},
        {"ATIVO", "N", false},
        {"ATIVO", "s", false},
        {"ATIVO", 1, true},
        {"ATIVO", TVariant::Null(), false},
        {"DATA", TVariant::FromDateTime(45000.0), TVariant::FromDateTime(45000.0)},
        {"DATA", TVariant::Null(), TVariant::FromDateTime(0.0)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.coluna) + " <- " + c.entrada.AsString());
        m.SetPropertyValue(c.coluna, c.entrada);
        // Column names match case-insensitively. Null clears a text to "", a bool to false and a
        // date to 0. Only "S" or a nonzero number sets the bool true, so lowercase "s" gives
        // false. The double 1234.5 becomes Currency 12345000 units.
        EXPECT_EQ(m.GetPropertyValue(c.coluna), c.lido);
    }
    // Non-numeric text into an integer field raises EConvertError; only the class prefix is
    // compared.
    EXPECT_EQ(MensagemDe([&] { m.SetPropertyValue("IdMestre", "abc"); }).substr(0, 14),
              "EConvertError:");
    EXPECT_EQ(MensagemDe([&] { m.GetPropertyValue("Inexistente"); }),
              "EActiveRecordError: Propriedade Inexistente não existe na classe TMestre");

    const auto& cls = TMestre::StaticClass();
    EXPECT_EQ(cls.Name(), "TMestre");
    EXPECT_EQ(cls.TableName(), "TARMESTRE");
    EXPECT_TRUE(cls.InheritsFrom(TActiveRecord::StaticClass()));
    EXPECT_EQ(&m.Class(), &cls);
    // The generator name is the table name plus "_Gen".
    EXPECT_EQ(cls.GeneratorName(), "TARMESTRE_Gen");
    EXPECT_EQ(TSemChave::StaticClass().TableName(), "TSemChave");
    EXPECT_EQ(TSemChave().GetTableName(), "TSemChave");
}

TEST(TActiveRecord, AssignCopiaAsPropriedades) {
    TMestre origem;
    origem.Empresa = 2;
    origem.IdMestre = 9;
    origem.Nome = "Origem";
    origem.Valor = Currency::FromUnits(5);
    origem.Ativo = false;
    origem.Data = 45001.0;
    TMestre destino;
    // Assign copies every registered field, key fields included.
    destino.Assign(origem);
    EXPECT_EQ(destino.Empresa, 2);
    EXPECT_EQ(destino.IdMestre, 9);
    EXPECT_EQ(destino.Nome, "Origem");
    EXPECT_EQ(destino.Valor, Currency::FromUnits(5));
    EXPECT_FALSE(destino.Ativo);
    EXPECT_EQ(destino.Data, 45001.0);

    TGerado outro;
    // Assigning between unrelated record classes raises EConvertError naming both classes.
    EXPECT_EQ(MensagemDe([&] { outro.Assign(origem); }),
              "EConvertError: Cannot assign a TMestre to a TGerado");
}

TEST(TActiveRecord, ToStringEIsSame) {
    TMestre a;
    TMestre b;
    // ToString prints the class name and the object's address in hex after "$".
    EXPECT_EQ(a.ToString(), "<TMestre instance at $" + Endereco(&a) + ">");
    EXPECT_TRUE(std::regex_match(b.ToString(), std::regex("<TMestre instance at \\$[0-9A-F]{8,}>")))
        << b.ToString();
    EXPECT_NE(a.ToString(), b.ToString());
    // IsSame compares identity: two default-built masters with equal fields are still not the
    // same.
    EXPECT_TRUE(a.IsSame(a));
    EXPECT_FALSE(a.IsSame(b));
}

TEST(TActiveRecord, OperacoesNaoImplementadas) {
    struct Caso {
        const char* nome;
        std::function<void(TActiveRecord&)> acao;
        const char* mensagem;
    };
    // GetProximoId fails inside GetQueryProximoId, and Delete fails inside GetPrimaryKey before
    // any statement is built.
    const std::vector<Caso> casos = {
        {"GetPrimaryKey", [](TActiveRecord& r) { r.GetPrimaryKey(); },
         "EActiveRecordError: Method TSemChave::GetPrimaryKey not implemented!"},
        {"GetQueryProximoId", [](TActiveRecord& r) { r.GetQueryProximoId(); },
         "EActiveRecordError: GetQueryProximoId não implementado na classe TSemChave !"},
        {"GetProximoId", [](TActiveRecord& r) { r.GetProximoId(); },
         "EActiveRecordError: GetQueryProximoId não implementado na classe TSemChave !"},
        {"DoSave", [](TActiveRecord& r) { r.DoSave(); },
         "EActiveRecordError: TActiveRecord.Save is not implemented!"},
        {"Delete", [](TActiveRecord& r) { r.Delete(); },
         "EActiveRecordError: Method TSemChave::GetPrimaryKey not implemented!"},
    };
    TSemChave r;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(MensagemDe([&] { c.acao(r); }), c.mensagem);
    }
}

TEST(TActiveRecord, GetQueryProximoIdMax) {
    TSemChave r;
    // A positive company appends "WHERE Empresa = N"; 0 or a negative one leaves no filter and
    // keeps the trailing space.
    EXPECT_EQ(r.GetQueryProximoIdMax("TCCUCENTROCUSTO", "IDCENTROCUSTO", 1),
              "SELECT MAX(IDCENTROCUSTO) Id FROM TCCUCENTROCUSTO WHERE Empresa = 1");
    EXPECT_EQ(r.GetQueryProximoIdMax("TGerPessoa", "IdPessoa", 0),
              "SELECT MAX(IdPessoa) Id FROM TGerPessoa ");
    EXPECT_EQ(r.GetQueryProximoIdMax("T", "Id", -1), "SELECT MAX(Id) Id FROM T ");
}

TEST(TActiveRecord, BaseLoadSaveRefreshENotificacao) {
    // TSemChave overrides nothing, so these are the base behaviours: Refresh clears Changed, Load
    // marks the record persisted with no database in this test, Validate passes and Save does not
    // throw.
    TSemChave r;
    r.Changed = true;
    r.Refresh();
    EXPECT_FALSE(r.Changed);
    r.Load(5);
    EXPECT_EQ(r.State, TActiveRecord::rsPersisted);
    EXPECT_TRUE(r.Validate());
    EXPECT_NO_THROW(r.Save());
}

// ---------------------------------------------------------------------------------------
// Collections (in memory)

std::unique_ptr<TMestre> NovoMestre(std::int32_t id, const std::string& nome) {
    // The master is unsaved and keeps the default Empresa of 1.
    auto m = std::make_unique<TMestre>();
    m->IdMestre = id;
    m->Nome = nome;
    return m;
}

TEST(TActiveCollection, AddRemoveClearENotificacoes) {
    std::string diario;
    {
        TMestres lista;
        lista.OnAdd = [&](TActiveRecord& r) {
            diario += "+" + r.GetPropertyValue("NOME").AsString();
        };
        lista.OnRemove = [&](TActiveRecord& r) {
            diario += "-" + r.GetPropertyValue("NOME").AsString();
        };
        lista.Add(NovoMestre(1, "a"));
        TMestre& b = lista.Add(NovoMestre(2, "b"));
        lista.Add(NovoMestre(3, "c"));
        EXPECT_EQ(lista.Count(), 3);
        // Remove returns the index the item had, or -1 for an item not in the list, with no remove
        // notification for that outside item.
        EXPECT_EQ(lista.Remove(b), 1);
        TMestre fora;
        EXPECT_EQ(lista.Remove(fora), -1);
        std::string nomes;
        for (const TMestre& m : lista) nomes += m.Nome;
        EXPECT_EQ(nomes, "ac");
        EXPECT_EQ(lista.Items(1).Nome, "c");
        EXPECT_EQ(MensagemDe([&] { lista.Items(2); }), "EListError: List index out of bounds (2)");
        // Clear notifies each remaining item in order, which gives "-a-c" in the log.
        lista.Clear();
        EXPECT_EQ(lista.Count(), 0);
        lista.Add(NovoMestre(4, "d"));
    }
    // The destructor frees the items without the remove notification.
    EXPECT_EQ(diario, "+a+b+c-b-a-c+d");
}

TEST(TActiveCollection, ValidateJuntaOsErrosDosItens) {
    TMestres lista;
    lista.Add(NovoMestre(1, "ok"));
    lista.Add(NovoMestre(2, ""));
    auto negativo = NovoMestre(3, "");
    negativo->Valor = Currency::FromUnits(-1);
    lista.Add(std::move(negativo));
    EXPECT_FALSE(lista.Validate());
    // The collection's Validate runs each item's Validate and gathers their errors in item order.
    EXPECT_EQ(lista.Errors().Text(),
              "Descrição não informada\r\nDescrição não informada\r\nValor negativo");
    lista.Clear();
    lista.Add(NovoMestre(1, "ok"));
    EXPECT_TRUE(lista.Validate());
    // A later passing Validate leaves no errors from the failed run.
    EXPECT_EQ(lista.Errors().Count(), 0);
}

TEST(TActiveCollection, AssignCopiaOsItens) {
    TMestres origem;
    origem.Add(NovoMestre(1, "a"));
    origem.Add(NovoMestre(2, "b"));
    TMestres destino;
    destino.Add(NovoMestre(9, "velho"));
    // Assign drops the existing items and fills the list with new copies of the source's items.
    destino.Assign(origem);
    ASSERT_EQ(destino.Count(), 2);
    EXPECT_EQ(destino.Items(0).Nome, "a");
    EXPECT_EQ(destino.Items(1).IdMestre, 2);
    EXPECT_NE(&destino.Items(0), &origem.Items(0));

    // Assigning a collection to itself trips an assertion.
    EXPECT_EQ(MensagemDe([&] { destino.Assign(destino); }),
              "EAssertionFailed: Source não deve ser a mesma instância que Self! "
              "(Database/VntActiveRecord, line 772)");
    vnt::TActiveCollection semClasse;
    // Without an item class the collection cannot create the copies.
    EXPECT_EQ(MensagemDe([&] { semClasse.Assign(origem); }),
              "EActiveRecordError: Falta definir o atributo \"ItemClass\" da classe "
              "TActiveCollection");
}

TEST(TActiveCollection, SaveToDataSetPreencheUmaLinhaPorItem) {
    TMestres lista;
    lista.Add(NovoMestre(1, "a"));
    lista.Add(NovoMestre(2, "b"));
    vnt::TDataSetRows linhas;
    for (const char* coluna : {"IDMESTRE", "Nome", "Ativo", "Outra", "InstanceRef"})
        linhas.Columns.push_back(vnt::TColumnInfo{coluna});
    // Columns are matched to properties by name, case-insensitively. An unknown column stays
    // Empty, "InstanceRef" receives the item's address as an integer, and Current is left at the
    // first row.
    lista.SaveToDataSet(linhas);
    ASSERT_EQ(linhas.Rows.size(), 2u);
    EXPECT_EQ(linhas.Current, 0u);
    EXPECT_EQ(linhas.Rows[1][0], TVariant(2));
    EXPECT_EQ(linhas.Rows[1][1], TVariant("b"));
    EXPECT_EQ(linhas.Rows[0][2], TVariant(true));
    EXPECT_TRUE(linhas.Rows[0][3].IsEmpty());
    EXPECT_EQ(linhas.Rows[0][4].AsInt64(),
              static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&lista.Items(0))));
}

// ---------------------------------------------------------------------------------------
// Against a database

class VntActiveRecordTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        test::DatabaseTest::SetUp();
        // TableList is emptied here and in TearDown, so each test starts and ends with it clear.
        vnt::TableList.Clear();
        // TARDETALHE's CHECK rejects the text 'FALHA' so a test can make the detail write fail.
        // TARFILHO references the master so a delete can be refused by a foreign key.
        // TARIDENTIDADE's identity column serves the Returning strategy.
        for (const char* ddl : {
                 "CREATE TABLE TARMESTRE (EMPRESA INTEGER NOT NULL, IDMESTRE INTEGER NOT NULL, "
                 "NOME VARCHAR(40), VALOR NUMERIC(15,2), ATIVO CHAR(1), DATA DATE, "
                 "PRIMARY KEY (EMPRESA, IDMESTRE))",
                 "CREATE TABLE TARDETALHE (EMPRESA INTEGER NOT NULL, IDMESTRE INTEGER NOT NULL, "
                 "OBSERVACAO VARCHAR(20) CHECK (OBSERVACAO <> 'FALHA'), "
                 "PRIMARY KEY (EMPRESA, IDMESTRE), CONSTRAINT FK_DETALHE_MESTRE FOREIGN KEY "
                 "(EMPRESA, IDMESTRE) REFERENCES TARMESTRE (EMPRESA, IDMESTRE))",
                 "CREATE TABLE TARFILHO (ID INTEGER NOT NULL PRIMARY KEY, EMPRESA INTEGER, "
                 "IDMESTRE INTEGER, CONSTRAINT FK_FILHO_MESTRE FOREIGN KEY (EMPRESA, IDMESTRE) "
                 "REFERENCES TARMESTRE (EMPRESA, IDMESTRE))",
                 "CREATE TABLE TARGERADO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))",
                 "CREATE TABLE TARIDENTIDADE (ID INTEGER GENERATED BY DEFAULT AS IDENTITY "
                 "PRIMARY KEY, NOME VARCHAR(20))",
                 "CREATE TABLE TARCHAVE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))",
                 "CREATE TABLE TARMAXIMO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))",
             })
            Conn().RunAutonomous(ddl);
    }
    void TearDown() override {
        // The trace is cleared here too, in case a traced call threw before Instrucoes could
        // remove it.
        Conn().SetStatementTrace(nullptr);
        vnt::TableList.Clear();
        test::DatabaseTest::TearDown();
    }

    static int Conta(const std::string& tabela, const std::string& condicao = "1=1") {
        // The SQL is built by concatenation; the callers pass only literal table names and
        // conditions.
        return vnt::QueryValue("SELECT COUNT(*) FROM " + tabela + " WHERE " + condicao).AsInteger();
    }
    static std::string Texto(const std::string& sql) { return vnt::QueryValue(sql).AsString(); }

    // Counts the statements the connection runs while F runs.
    template <class F>
    std::vector<std::string> Instrucoes(F&& f) {
        std::vector<std::string> sqls;
        // Every statement the connection runs while f runs is appended, which lets a test assert
        // that nothing ran or that exactly one statement did.
        Conn().SetStatementTrace([&](const std::string& sql) { sqls.push_back(sql); });
        f();
        Conn().SetStatementTrace(nullptr);
        return sqls;
    }
};

// Each id strategy: two inserts, a load, an update, a reload.
TEST_F(VntActiveRecordTest, IdaEVoltaComCadaEstrategiaDeId) {
    struct Caso {
        const char* nome;
        std::function<std::unique_ptr<TActiveRecord>()> novo;
        std::int32_t idDado;  // the id set before saving (0: drawn)
        std::int32_t primeiro, segundo;
    };
    const std::vector<Caso> casos = {
        {"maximo mais um", [] { return std::make_unique<TMaximo>(); }, 0, 1, 2},
        {"gerador criado na hora", [] { return std::make_unique<TGerado>(); }, 0, 1, 2},
        {"devolvido pelo insert", [] { return std::make_unique<TIdentidade>(); }, 0, 1, 2},
        {"dado pelo chamador", [] { return std::make_unique<TChaveDada>(); }, 70, 70, 71},
        {"maximo com id dado", [] { return std::make_unique<TMaximo>(); }, 40, 40, 41},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto a = c.novo();
        // The fields are set through the property interface so one body serves every record class.
        a->SetPropertyValue("ID", c.idDado);
        a->SetPropertyValue("NOME", "primeiro");
        a->Save();
        EXPECT_EQ(a->GetPropertyValue("ID").AsInteger(), c.primeiro);
        EXPECT_EQ(a->State, TActiveRecord::rsPersisted);

        auto b = c.novo();
        // Drawn ids start from 0 again, while given ids use idDado + 1, the expected second id.
        b->SetPropertyValue("ID", c.idDado == 0 ? 0 : c.idDado + 1);
        b->SetPropertyValue("NOME", "segundo");
        b->Save();
        EXPECT_EQ(b->GetPropertyValue("ID").AsInteger(), c.segundo);

        auto lido = c.novo();
        lido->Load(c.segundo);
        EXPECT_EQ(lido->GetPropertyValue("NOME").AsString(), "segundo");
        EXPECT_EQ(lido->State, TActiveRecord::rsPersisted);
        // Load sets LoadedFromDataSet, which a newly built record does not have.
        EXPECT_TRUE(lido->LoadedFromDataSet);

        lido->SetPropertyValue("NOME", "alterado");
        lido->Save();
        auto relido = c.novo();
        relido->Load(c.segundo);
        EXPECT_EQ(relido->GetPropertyValue("NOME").AsString(), "alterado");
        // Exactly two rows mean the update changed a row in place instead of inserting one.
        EXPECT_EQ(Conta(a->GetTableName()), 2);
        EXPECT_EQ(MensagemDe([&] { c.novo()->Load(999); }),
                  "ERecordNotFound: Registro não encontrado (Id Registro = 999)");
        // An empty condition deletes every row, so the next case, which may use the same table,
        // again counts two rows.
        a->DeleteWhere("");
    }
}

TEST_F(VntActiveRecordTest, MestreComTodosOsTiposDeCampoEIdPorEmpresa) {
    struct Caso {
        std::int32_t empresa;
        const char* nome;
        std::int32_t idEsperado;
    };
    // MAX + 1 is per company: company 1 gets 1 and 2, company 2 starts at 1, and company 1
    // continues at 3.
    for (const Caso& c : std::vector<Caso>{{1, "a", 1}, {1, "b", 2}, {2, "c", 1}, {1, "d", 3}}) {
        SCOPED_TRACE(c.nome);
        TMestre m;
        m.Empresa = c.empresa;
        m.Nome = c.nome;
        m.Save();
        EXPECT_EQ(m.IdMestre, c.idEsperado);
    }

    TMestre m;
    m.Nome = "Usina Norte";
    m.Valor = Currency::FromUnits(12345000);  // 1234.5
    m.Ativo = false;
    m.Data = vnt::EncodeDateTime(2024, 2, 29);
    m.Save();
    // This master uses the default company 1, where a, b and d already hold ids 1 to 3.
    EXPECT_EQ(m.IdMestre, 4);
    // The bool false is stored as the character 'N'.
    EXPECT_EQ(Texto("SELECT ATIVO FROM TARMESTRE WHERE EMPRESA=1 AND IDMESTRE=4"), "N");

    TMestre lido;
    lido.Load(4);
    EXPECT_EQ(lido.Nome, "Usina Norte");
    EXPECT_EQ(lido.Valor, Currency::FromUnits(12345000));
    EXPECT_FALSE(lido.Ativo);
    EXPECT_EQ(lido.Data, vnt::EncodeDateTime(2024, 2, 29));
    EXPECT_EQ(MensagemDe([] { TMestre().Load(99); }), "ERecordNotFound: Mestre 99 não encontrado!");
}

TEST_F(VntActiveRecordTest, LoadDoIdJaCarregadoNaoConsultaOBanco) {
    TMestre m;
    m.Nome = "x";
    m.Save();
    // Loading the id already held, or id 0, runs no statement; a fresh object runs exactly one.
    EXPECT_TRUE(Instrucoes([&] { m.Load(m.IdMestre); }).empty());
    EXPECT_TRUE(Instrucoes([&] { m.Load(0); }).empty());
    TMestre outro;
    EXPECT_EQ(Instrucoes([&] { outro.Load(1); }).size(), 1u);
}

TEST_F(VntActiveRecordTest, GetProximoIdMax) {
    TMaximo r;
    EXPECT_EQ(r.GetProximoIdMax("TARMAXIMO", "ID", 0), 1);
    EXPECT_EQ(r.GetProximoIdMax("TARMESTRE", "IDMESTRE", 1), 1);
    vnt::ExecSQL("INSERT INTO TARMESTRE (EMPRESA, IDMESTRE) VALUES (1, 7)");
    vnt::ExecSQL("INSERT INTO TARMESTRE (EMPRESA, IDMESTRE) VALUES (2, 30)");
    struct Caso {
        std::int32_t empresa;
        std::int32_t esperado;
    };
    // Worked: with rows (1, 7) and (2, 30), company 1 gives 8, company 2 gives 31, and company 3,
    // with no rows, gives 1. Company 0 is unfiltered, so it takes MAX over all rows and gives 31.
    for (const Caso& c : std::vector<Caso>{{1, 8}, {2, 31}, {3, 1}, {0, 31}}) {
        SCOPED_TRACE(c.empresa);
        EXPECT_EQ(r.GetProximoIdMax("TARMESTRE", "IDMESTRE", c.empresa), c.esperado);
    }

    TComProximo p;
    EXPECT_EQ(p.GetTableName(), "TARMAXIMO");
    EXPECT_EQ(p.GetProximoId(), 1);  // MAX of an empty table: one row, NULL
    vnt::ExecSQL("INSERT INTO TARMAXIMO (ID) VALUES (41)");
    EXPECT_EQ(p.GetProximoId(), 42);
    p.Sql = "SELECT ID FROM TARMAXIMO WHERE ID < 0";
    // A query that returns no row gives 0, while an empty MAX gives 1.
    EXPECT_EQ(p.GetProximoId(), 0);  // no row
}

TEST_F(VntActiveRecordTest, ValidacaoQueFalhaNaoGravaNada) {
    TMestre m;
    m.Valor = Currency::FromUnits(-1);
    // The detail is filled so the test can confirm it is not written either.
    m.Detalhe().Observacao = "não pode ir";
    const auto sqls = Instrucoes([&] {
        EXPECT_EQ(MensagemDe([&] { m.Save(); }),
                  "EValidationError: Descrição não informada\r\nValor negativo");
    });
    // No statement runs at all, so validation comes before drawing the id and before any write.
    EXPECT_TRUE(sqls.empty());
    EXPECT_EQ(Conta("TARMESTRE"), 0);
    EXPECT_EQ(Conta("TARDETALHE"), 0);
    EXPECT_EQ(m.State, TActiveRecord::rsNew);
    EXPECT_EQ(m.IdMestre, 0);
    EXPECT_EQ(m.Errors().Count(), 2);
}

TEST_F(VntActiveRecordTest, DetalheGravadoCarregadoEApagadoComOMestre) {
    TMestre m;
    m.Nome = "mestre";
    m.Detalhe().Observacao = "primeira";
    m.Save();
    ASSERT_EQ(m.IdMestre, 1);
    EXPECT_EQ(Texto("SELECT OBSERVACAO FROM TARDETALHE WHERE EMPRESA=1 AND IDMESTRE=1"),
              "primeira");

    TMestre lido;
    lido.Load(1);
    EXPECT_EQ(lido.Detalhe().Observacao, "primeira");
    EXPECT_TRUE(lido.Detalhe().Exists());
    // Loaded on the first request only.
    EXPECT_TRUE(Instrucoes([&] { EXPECT_EQ(&lido.Detalhe(), &lido.Details().Items(0)); }).empty());
    EXPECT_EQ(lido.Details().Count(), 1);

    vnt::TActiveRecordDetails copia;
    // AssignTo copies the details into new objects owned by the target list.
    lido.Details().AssignTo(copia);
    ASSERT_EQ(copia.Count(), 1);
    EXPECT_NE(&copia.Items(0), &lido.Details().Items(0));
    EXPECT_EQ(copia.Items(0).Owner(), &copia);
    EXPECT_EQ(static_cast<TDetalhe&>(copia.Items(0)).Observacao, "primeira");
    lido.Detalhe().Observacao = "segunda";
    lido.Nome = "mestre alterado";
    lido.Save();
    EXPECT_EQ(Conta("TARDETALHE"), 1);
    EXPECT_EQ(Texto("SELECT OBSERVACAO FROM TARDETALHE WHERE EMPRESA=1 AND IDMESTRE=1"), "segunda");

    // Delete on an object that never asked for its detail still removes it (the detail's
    // foreign key would refuse the master's delete otherwise).
    TMestre apagar;
    // This object never requests its detail before Delete.
    apagar.Load(1);
    apagar.Delete();
    EXPECT_EQ(Conta("TARMESTRE"), 0);
    EXPECT_EQ(Conta("TARDETALHE"), 0);
    // Per this expectation, Delete leaves State at rsPersisted.
    EXPECT_EQ(apagar.State, TActiveRecord::rsPersisted);

    // Marked for deletion: Save deletes both.
    TMestre outro;
    outro.Nome = "outro";
    outro.Detalhe().Observacao = "x";
    outro.Save();
    EXPECT_EQ(Conta("TARDETALHE"), 1);
    // Marking the record rsDeleted turns the next Save into a delete of the master and its detail.
    outro.State = TActiveRecord::rsDeleted;
    outro.Save();
    EXPECT_EQ(Conta("TARMESTRE"), 0);
    EXPECT_EQ(Conta("TARDETALHE"), 0);
}

TEST_F(VntActiveRecordTest, FalhaNoDetalheDesfazOMestre) {
    TMestre m;
    m.Nome = "novo";
    m.Detalhe().Observacao = "FALHA";
    const std::string erro = MensagemDe([&] { m.Save(); });
    // The CHECK on TARDETALHE fails after the master insert, and the whole save is rolled back.
    EXPECT_EQ(erro.substr(0, 15), "EDatabaseError:") << erro;
    EXPECT_NE(erro.find("CHECK"), std::string::npos) << erro;
    EXPECT_EQ(Conta("TARMESTRE"), 0);
    EXPECT_EQ(Conta("TARDETALHE"), 0);
    EXPECT_EQ(m.State, TActiveRecord::rsNew);
    // The id and state are restored, so the same object can simply be saved again.
    EXPECT_EQ(m.IdMestre, 0);

    // Corrected, the same object saves.
    m.Detalhe().Observacao = "ok";
    m.Save();
    // The retry gets id 1, because the rolled-back insert left no row for MAX to see.
    EXPECT_EQ(m.IdMestre, 1);
    EXPECT_EQ(Conta("TARDETALHE"), 1);

    // An update whose detail fails leaves the stored master as it was.
    m.Nome = "alterado";
    m.Detalhe().Observacao = "FALHA";
    // An update failure goes through the same rollback: the stored name stays "novo", and the id
    // and state are kept.
    EXPECT_THROW(m.Save(), vnt::EDatabaseError);
    EXPECT_EQ(Texto("SELECT NOME FROM TARMESTRE WHERE EMPRESA=1 AND IDMESTRE=1"), "novo");
    EXPECT_EQ(m.State, TActiveRecord::rsPersisted);
    EXPECT_EQ(m.IdMestre, 1);
}

TEST_F(VntActiveRecordTest, IdTomadoPorOutroGravadorEGravadoDeNovoComOutroId) {
    // Between the MAX + 1 and the insert, another attachment commits a row with that id.
    struct Caso {
        const char* nome;
        int colisoes;  // inserts that find their id taken
        int idFinal;   // 0: the save fails
    };
    for (const Caso& caso :
         {Caso{"one collision, redone once", 1, 2}, Caso{"collides again, fails", 2, 0}}) {
        SCOPED_TRACE(caso.nome);
        vnt::ExecSQL("DELETE FROM TARMAXIMO");
        auto outra = Db().Connect();
        TMaximo r;
        r.Nome = "meu";
        int colisoes = 0;
        // The hook runs before each execution of the record's query builder. For its first
        // caso.colisoes calls it inserts a row with r.Id through the second connection, so the
        // pending insert finds that id taken.
        r.QueryBuilder().OnBeforeExecute = [&](vnt::TAbstractQueryBuilder&) {
            if (colisoes++ >= caso.colisoes) return;
            vnt::TVntQuery insere(outra.get());
            insere.SetSQL("INSERT INTO TARMAXIMO (ID, NOME) VALUES (" + std::to_string(r.Id) +
                          ", 'OUTRO')");
            insere.ExecSQL();
        };
        if (caso.idFinal == 0) {
            // With two collisions the save gives up after its one redo and raises
            // EPrimaryKeyViolation.
            EXPECT_THROW(r.Save(), vnt::EPrimaryKeyViolation);
            // The failed save leaves the id at 0 and the state at rsNew, and writes no row of its
            // own.
            EXPECT_EQ(r.Id, 0);
            EXPECT_EQ(r.State, TActiveRecord::rsNew);
            EXPECT_EQ(Conta("TARMAXIMO", "NOME = 'meu'"), 0);
        } else {
            r.Save();
            // With one collision the id is drawn again: the row taken by "OUTRO" holds 1, so MAX +
            // 1 gives 2.
            EXPECT_EQ(r.Id, caso.idFinal);
            EXPECT_EQ(Texto("SELECT NOME FROM TARMAXIMO WHERE ID = " + std::to_string(r.Id)),
                      "meu");
        }
    }
}

TEST_F(VntActiveRecordTest, SalvamentoExternoQueFalhaDesfazOsInternosJaTerminados) {
    // Saves nested in an outer one that fails: none of them may keep the id of a row that was
    // rolled back with it.
    TMaximo a;
    TMestres colecao;
    auto& item = colecao.Add(std::make_unique<TMestre>());
    item.Nome = "item";
    // Run executes the lambda on Conn(). When the lambda throws, the inner saves, though finished,
    // are rolled back with the outer work, and each record gets back its new state and zero id.
    EXPECT_THROW(vnt::TAtomicSave::Run(Conn(),
                                       [&] {
                                           a.Save();
                                           colecao.Save();
                                           EXPECT_EQ(a.Id, 1);
                                           EXPECT_EQ(item.IdMestre, 1);
                                           throw std::runtime_error("falhou depois");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(a.Id, 0);
    EXPECT_EQ(a.State, TActiveRecord::rsNew);
    EXPECT_EQ(item.IdMestre, 0);
    EXPECT_EQ(item.State, TActiveRecord::rsNew);
    EXPECT_EQ(Conta("TARMAXIMO") + Conta("TARMESTRE"), 0);
}

TEST_F(VntActiveRecordTest, UpdateDeRegistroSumidoAvisa) {
    TMestre m;
    m.Nome = "x";
    m.Save();
    vnt::ExecSQL("DELETE FROM TARMESTRE");
    m.Nome = "y";
    // An update that matches no row raises ERecordNotFound naming the table and the key condition,
    // and inserts nothing.
    EXPECT_EQ(MensagemDe([&] { m.Save(); }),
              "ERecordNotFound: Registro não encontrado para atualização: TARMESTRE "
              "(EMPRESA=1 AND IDMESTRE=1)");
    EXPECT_EQ(Conta("TARMESTRE"), 0);
}

TEST_F(VntActiveRecordTest, DeleteDeChaveVaziaNaoExecutaNada) {
    struct Caso {
        const char* nome;
        std::int32_t id;
    };
    // A row with IDMESTRE 0 exists, so a delete run for an empty key would remove it; it still
    // counts 1 at the end.
    vnt::ExecSQL("INSERT INTO TARMESTRE (EMPRESA, IDMESTRE) VALUES (1, 0)");
    for (const Caso& c : std::vector<Caso>{{"id 0", 0}, {"id negativo", -1}}) {
        SCOPED_TRACE(c.nome);
        TMaximo r;
        r.Id = c.id;
        // IsKeyEmpty treats ids 0 and -1 as empty, so Delete returns without running any
        // statement, for both the single-key and the composite-key class.
        EXPECT_TRUE(Instrucoes([&] { r.Delete(); }).empty());
        TMestre m;
        m.IdMestre = c.id;
        EXPECT_TRUE(Instrucoes([&] { m.Delete(); }).empty());
    }
    EXPECT_EQ(Conta("TARMESTRE"), 1);
}

TEST_F(VntActiveRecordTest, DeleteRecusadoPorChaveEstrangeira) {
    TMestre m;
    m.Nome = "com filho";
    m.Save();
    vnt::ExecSQL("INSERT INTO TARFILHO (ID, EMPRESA, IDMESTRE) VALUES (1, 1, 1)");
    try {
        m.Delete();
        FAIL() << "apagou um mestre com filho";
    } catch (const vnt::EForeignKeyViolation& e) {
        EXPECT_STREQ(e.what(),
                     "Violação da Chave Estrangeira FK_FILHO_MESTRE da tabela TARFILHO !");
    }
    EXPECT_EQ(Conta("TARMESTRE"), 1);
}

TEST_F(VntActiveRecordTest, DeleteWhere) {
    for (const char* nome : {"Ana", "Alice", "Bruno", "100%"}) {
        TMestre m;
        m.Nome = nome;
        m.Save();
    }
    struct Caso {
        const char* condicao;
        int apagados;
        int restantes;
    };
    TMestre m;
    const std::vector<Caso> casos = {
        {"NOME LIKE 'A%'", 2, 2},
        {"NOME = '100%'", 1, 1},
        {"EMPRESA = 2", 0, 1},
        {"  ", 1, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.condicao);
        // DeleteWhere returns the number of rows deleted, a blank condition deletes every row, and
        // '100%' is matched literally by "=".
        EXPECT_EQ(m.DeleteWhere(c.condicao), c.apagados);
        EXPECT_EQ(Conta("TARMESTRE"), c.restantes);
    }
    TMestre n;
    n.Nome = "classe";
    n.Save();
    // The class object offers the same DeleteWhere without an instance.
    EXPECT_EQ(TMestre::StaticClass().DeleteWhere("EMPRESA=1"), 1);
}

TEST_F(VntActiveRecordTest, ColecaoCarregaDoDataSetEGravaTudoOuNada) {
    TMestres lista;
    lista.Add(NovoMestre(0, "a"));
    lista.Add(NovoMestre(0, "b"));
    // The collection saves its items in order, so their MAX + 1 ids come out 1 and 2.
    lista.Save();
    EXPECT_EQ(lista.Items(0).IdMestre, 1);
    EXPECT_EQ(lista.Items(1).IdMestre, 2);

    vnt::IQueryPtr q = vnt::OpenQuery("SELECT * FROM TARMESTRE ORDER BY IDMESTRE");
    TMestres lidos;
    // One item is created per row, read through the dataset's current columns.
    lidos.LoadFromDataSet(*q);
    ASSERT_EQ(lidos.Count(), 2);
    EXPECT_EQ(lidos.Items(1).Nome, "b");
    EXPECT_TRUE(lidos.Items(1).LoadedFromDataSet);

    // One item refused: none of the new ones is written.
    TMestres novos;
    novos.Add(NovoMestre(0, "c"));
    novos.Add(NovoMestre(0, ""));
    // The second item fails validation after the first was inserted; the collection's save rolls
    // the first back too.
    EXPECT_EQ(MensagemDe([&] { novos.Save(); }), "EValidationError: Descrição não informada");
    EXPECT_EQ(Conta("TARMESTRE"), 2);
    // The first item was saved, then undone with the transaction: it is new again.
    EXPECT_EQ(novos.Items(0).State, TActiveRecord::rsNew);
    EXPECT_EQ(novos.Items(0).IdMestre, 0);
    novos.Items(1).Nome = "d";
    novos.Save();
    // After the fix, ids continue from the two stored rows as 3 and 4, since the undone insert
    // left nothing behind.
    EXPECT_EQ(novos.Items(0).IdMestre, 3);
    EXPECT_EQ(novos.Items(1).IdMestre, 4);
    EXPECT_EQ(Conta("TARMESTRE"), 4);

    vnt::TActiveCollection semClasse;
    vnt::IQueryPtr q2 = vnt::OpenQuery("SELECT * FROM TARMESTRE");
    // Loading also needs an item class to create each item.
    EXPECT_EQ(MensagemDe([&] { semClasse.LoadFromDataSet(*q2); }),
              "EActiveRecordError: Falta definir o atributo \"ItemClass\" da classe "
              "TActiveCollection");
}

}  // namespace
}  // namespace soltra
