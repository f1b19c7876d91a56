#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A country of the city registry (TGerPaises), read with its state's city row.
class TPais : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TPais, vnt::TActiveRecord);

    std::string Sigla;  // at most 3 characters
    std::string Nome;
    std::int32_t Codigo = 0;
    std::string DDI = "55";  // at most 3 characters

    // Sigla from SiglaPais, Nome from NomePais, Codigo from CodPais (0 when absent or NULL),
    // DDI from DDI ("55" when absent or NULL). Missing columns read as empty.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Copies the fields into another TPais; vnt::EConvertError for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;
};

// A state (TGerEstados) with its country, read with a city row.
class TUnidadeFederativa : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TUnidadeFederativa, vnt::TActiveRecord);

    std::int32_t CodigoIBGE = 0;
    std::string Nome;
    std::string UF;         // at most 3 characters
    std::string SiglaPais;  // at most 3 characters
    TPais Pais;

    // CodigoIBGE from CodIBGEEstado (0 when absent or NULL), Nome from NomeEstado, UF,
    // SiglaPais; then the country from the same row. Missing columns read as empty.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // Copies the fields and the country into another TUnidadeFederativa;
    // vnt::EConvertError for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;
};

// A city of the shared registry (TGerCidade) with its state and country. Read only.
class TCidade : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TCidade, vnt::TActiveRecord);

    // The city query; the condition follows the last blank.
    static constexpr std::string_view SqlPorId =
        "SELECT Cid.*, Est.UF, Est.Nome AS NomeEstado, Est.CodigoIBGE AS CodIBGEEstado, "
        "Pai.Sigla AS SiglaPais, Pai.Nome AS NomePais, Pai.Codigo AS CodPais FROM TGerCidade "
        "Cid LEFT JOIN TGerEstados Est ON Est.UF=Cid.UF LEFT JOIN TGerPaises Pai ON "
        "Pai.Sigla=Est.Pais WHERE IdCidade=%d";
    static constexpr std::string_view SqlPorNome =
        "SELECT Cid.*, Est.UF, Est.Nome AS NomeEstado, Est.CodigoIBGE AS CodIBGEEstado, "
        "Pai.Sigla AS SiglaPais, Pai.Nome AS NomePais, Pai.Codigo AS CodPais FROM TGerCidade "
        "Cid LEFT JOIN TGerEstados Est ON Est.UF=Cid.UF LEFT JOIN TGerPaises Pai ON "
        "Pai.Sigla=Est.Pais WHERE Cid.Nome=%s AND Cid.UF=%s";

    std::int32_t IdCidade = 0;
    std::string Nome;
    std::string Tipo = "M";
    std::string CEP;  // formatted 99.999-999
    std::int32_t CodigoIBGE = 0;
    std::string DDD = "00";  // at most 2 characters
    double IssQn = 0;
    std::string UF;
    std::string Usuario;
    TUnidadeFederativa Estado;

    // Empties the city's own fields (Tipo back to "M"); UF and the state are kept.
    virtual void Clear();
    // Nothing when Id is 0 or the city held; otherwise Clear and read the city. Throws
    // vnt::ERecordNotFound "Cidade não localizada !!! (Id: <id>)". State is not changed.
    void Load(std::int32_t idCidade) override;
    // Reads the first city named Nome in the state Uf, both upper-cased for ASCII letters
    // only and then compared exactly (trailing blanks and accents included); false (the city
    // unchanged) when there is none.
    bool LoadByNome(const std::string& nome, const std::string& uf);
    // Clear, the city columns (Cep formatted 99.999-999; DDD from the first three characters
    // trimmed, cut to two, a single character as empty), then the state from the same row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // "<Nome> - <state's UF>".
    std::string ToString() const override;
    // Copies the fields, state and country included, into another TCidade;
    // vnt::EConvertError for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

private:
    // Opens the city query and reads its first row; false when it has none.
    bool LeCidade(std::string sql);
};

// DDD as kept by the city: the first three characters of Texto, trimmed and cut to two; a
// single character gives the empty text.
std::string NormalizaDDD(std::string_view texto);

}  // namespace norta
