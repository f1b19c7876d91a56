/*
 * Implements the run-time record class descriptors and name-based property access for persistent
 * objects. ConvertToKind brings any stored value to the kind a property declares, and every
 * registered setter goes through it. TRecordClass answers questions about a class's table, key, id
 * generator, factory and parent chain. TPersistentObject reads and writes properties through its
 * Class() descriptor, matching property names to dataset columns without regard to case.
 */
#include "foundation/database/VntRecordClass.h"

#include <cstdint>
#include <utility>

#include "foundation/database/VntQuery.h"

namespace vnt {

TVariant ConvertToKind(const TVariant& value, TPropertyKind kind) {
    // Null becomes the kind's empty value before any As* conversion runs; for example, Null as
    // Int64 gives 0 and Null as String gives "".
    if (value.IsNull()) {
        switch (kind) {
            case TPropertyKind::Integer:
                return TVariant(std::int32_t{0});
            case TPropertyKind::Int64:
                return TVariant(std::int64_t{0});
            case TPropertyKind::Boolean:
                return TVariant(false);
            case TPropertyKind::Double:
                return TVariant(0.0);
            case TPropertyKind::Currency:
                return TVariant(Currency());
            case TPropertyKind::DateTime:
                return TVariant::FromDateTime(0.0);
            case TPropertyKind::String:
                return TVariant(std::string());
        }
    }
    switch (kind) {
        case TPropertyKind::Integer:
            return TVariant(value.AsInteger());
        case TPropertyKind::Int64:
            return TVariant(value.AsInt64());
        case TPropertyKind::Boolean:
            // Flags are stored as "S"/"N" in text columns and 1/0 in integer ones.
            if (value.Kind() == TVariant::TKind::String) return TVariant(value.AsString() == "S");
            return TVariant(value.AsBoolean());
        case TPropertyKind::Double:
            return TVariant(value.AsDouble());
        case TPropertyKind::Currency:
            return TVariant(value.AsCurrency());
        case TPropertyKind::DateTime:
            return TVariant::FromDateTime(value.AsDateTime());
        case TPropertyKind::String:
            return TVariant(value.AsString());
    }
    // Reached only when kind is none of the listed enumerators, in which case the value passes
    // through unconverted.
    return value;
}

TRecordClass::TRecordClass(std::string name, const TRecordClass* parent)
    : name_(std::move(name)), parent_(parent) {}

bool TRecordClass::InheritsFrom(const TRecordClass& other) const {
    // Follows the parent chain up to the root and compares descriptors by address, not by name.
    for (const TRecordClass* c = this; c != nullptr; c = c->parent_)
        if (c == &other) return true;
    return false;
}

const TPropertyInfo* TRecordClass::FindProperty(std::string_view name) const {
    // IdProperty passes idName_, which stays empty unless Id was registered, so a class without an
    // id gets nullptr here.
    if (name.empty()) return nullptr;
    for (const auto& p : properties_)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

std::vector<const TPropertyInfo*> TRecordClass::KeyProperties() const {
    std::vector<const TPropertyInfo*> keys;
    for (const auto& p : properties_)
        if (p.IsKey()) keys.push_back(&p);
    return keys;
}

std::string TRecordClass::GeneratorName() const {
    // For example, table "Cliente" with no Generator call gives "Cliente_Gen".
    return generatorName_.empty() ? TableName() + "_Gen" : generatorName_;
}

std::unique_ptr<TPersistentObject> TRecordClass::Create() const {
    // Build leaves factory_ empty for abstract or non-default-constructible classes, and the root
    // descriptor has none.
    if (!factory_) throw EActiveRecordError("A classe " + name_ + " não pode ser instanciada");
    return factory_();
}

int TRecordClass::DeleteWhere(const std::string& condition) const {
    // The condition goes through a format without arguments: keep its "%" literal.
    return DeleteFromArgs(TableName(), ReplaceAll(condition, "%", "%%"), {});
}

const TRecordClass& TPersistentObject::StaticClass() {
    // The root descriptor has no parent and no properties; Build copies it as the starting point
    // of its direct descendants.
    static const TRecordClass c("TPersistentObject", nullptr);
    return c;
}

void TPersistentObject::AssignTo(TPersistentObject& dest) const {
    // Dest must be this class or a descendant, so each of this class's properties also exists in
    // dest's descriptor, and its Get and Set casts are valid on both objects.
    if (!dest.Class().InheritsFrom(Class()))
        throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
    // Checked after the type test, so self-assignment across a mismatched class still throws.
    if (&dest == this) return;
    for (const auto& p : Class().Properties()) p.Set(dest, p.Get(*this));
}

TVariant TPersistentObject::GetPropertyValue(std::string_view name) const {
    const TPropertyInfo* p = Class().FindProperty(name);
    if (p == nullptr)
        throw EActiveRecordError("Propriedade " + std::string(name) + " não existe na classe " +
                                 ClassName());
    return p->Get(*this);
}

void TPersistentObject::SetPropertyValue(std::string_view name, const TVariant& value) {
    const TPropertyInfo* p = Class().FindProperty(name);
    if (p == nullptr)
        throw EActiveRecordError("Propriedade " + std::string(name) + " não existe na classe " +
                                 ClassName());
    p->Set(*this, value);
}

void TPersistentObject::ReadProperties(const IQuery& dataSet) {
    const TRecordClass& cls = Class();
    // Columns with no matching property are skipped, and properties with no column keep their
    // current values.
    for (std::size_t i = 0; i < dataSet.FieldCount(); ++i) {
        const TField field = dataSet.Fields(i);
        if (const TPropertyInfo* p = cls.FindProperty(field.FieldName()))
            p->Set(*this, field.Value());
    }
}

void TPersistentObject::WriteProperties(TDataSetRows& rows) const {
    if (rows.Current >= rows.Rows.size())
        throw EActiveRecordError("Nenhum registro corrente para gravar " + ClassName());
    TRowValues& row = rows.Rows[rows.Current];
    // Grows or shrinks the row to one cell per column, so row[i] is valid for every column index.
    row.resize(rows.Columns.size());
    const TRecordClass& cls = Class();
    for (std::size_t i = 0; i < rows.Columns.size(); ++i) {
        const std::string& column = rows.Columns[i].Name;
        TVariant value;
        if (SameText(column, "InstanceRef"))
            value = TVariant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)));
        else if (const TPropertyInfo* p = cls.FindProperty(column))
            value = p->Get(*this);
        else
            continue;
        // Moves the new value in; columns without a property were skipped and keep whatever the
        // cell held.
        std::swap(row[i], value);
    }
}

}  // namespace vnt
