#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntVariant.h"
#include "foundation/database/VntPrimaryKey.h"

namespace vnt {

class IQuery;
struct TDataSetRows;
class TPersistentObject;

// How a registered property travels as a value.
enum class TPropertyKind : std::uint8_t {
    Integer,  // up to 32 bits (enumerations as their number)
    Int64,
    Boolean,  // written as a Boolean: "S"/"N" in text columns, 1/0 in integer ones
    Double,
    Currency,
    DateTime,  // a TDateTime (a double) that is a date: must be named, it cannot be told
    String,
};

// What a property is to its table.
enum TPropertyFlags : std::uint8_t {
    pfNone = 0,
    pfKey = 1,       // part of the primary key, in order of registration
    pfReadOnly = 2,  // read from rows, never written
};

// How a new record gets its id.
enum class TIdStrategy : std::uint8_t {
    None,        // the caller sets the key
    MaxPlusOne,  // MAX(id) + 1, within the company when the key has an Empresa column
    Generator,   // GenNextId of the generator "<table>_Gen"
    Returning,   // given by the insert itself (INSERT ... RETURNING id)
};

// One persisted property: the column it maps to and how to read and write it.
struct TPropertyInfo {
    std::string Name;
    TPropertyKind Kind = TPropertyKind::String;
    std::uint8_t Flags = pfNone;
    std::function<TVariant(const TPersistentObject&)> Get;
    // Null sets the empty value (0, "", false, the empty date).
    std::function<void(TPersistentObject&, const TVariant&)> Set;

    bool IsKey() const { return (Flags & pfKey) != 0; }
    bool IsReadOnly() const { return (Flags & pfReadOnly) != 0; }
};

// A value converted to a property kind; Null gives the empty value of the kind. A text
// reads as true only when it is "S". Throws EConvertError when it does not convert.
TVariant ConvertToKind(const TVariant& value, TPropertyKind kind);

template <class T>
class TRecordClassBuilder;

// The run-time description of a record class: its name, parent, table, persisted
// properties, id strategy, detail classes and a factory. One per class, built once.
class TRecordClass {
public:
    // A class without properties (the roots of the hierarchies).
    TRecordClass(std::string name, const TRecordClass* parent);

    const std::string& Name() const { return name_; }
    const TRecordClass* Parent() const { return parent_; }
    // True when this class is Other or descends from it.
    bool InheritsFrom(const TRecordClass& other) const;

    // The table; the class name when none was given.
    const std::string& TableName() const { return tableName_.empty() ? name_ : tableName_; }
    // Properties in order of registration, the parent's first.
    const std::vector<TPropertyInfo>& Properties() const { return properties_; }
    // The property of that name, case ignored; nullptr when none.
    const TPropertyInfo* FindProperty(std::string_view name) const;
    // The key properties in order.
    std::vector<const TPropertyInfo*> KeyProperties() const;
    // The property that takes the new id (nullptr when none), and how.
    const TPropertyInfo* IdProperty() const { return FindProperty(idName_); }
    TIdStrategy IdStrategy() const { return idStrategy_; }
    // "<table>_Gen" unless another name was given.
    std::string GeneratorName() const;
    // The classes of the dependent records saved and deleted with this one.
    const std::vector<const TRecordClass*>& Details() const { return details_; }

    // True when Create can make an object (a concrete, default-constructible class).
    bool CanCreate() const { return static_cast<bool>(factory_); }
    // A new object of this class. Throws EActiveRecordError for a class without a factory.
    std::unique_ptr<TPersistentObject> Create() const;

    // DeleteFrom(TableName, Condition) on the pool's connection; the rows deleted. The
    // condition is taken literally (a "%" in it is no format directive).
    int DeleteWhere(const std::string& condition) const;

    // Used by VNT_DECLARE_RECORD_CLASS: the class T (derived from Base) described by
    // T::DescribeClass, starting from a copy of Base's description.
    template <class T, class Base>
    static TRecordClass Build(const char* name);

private:
    template <class T>
    friend class TRecordClassBuilder;

    std::string name_;
    const TRecordClass* parent_;
    std::string tableName_;
    std::vector<TPropertyInfo> properties_;
    std::string idName_;
    TIdStrategy idStrategy_ = TIdStrategy::None;
    std::string generatorName_;
    std::vector<const TRecordClass*> details_;
    std::function<std::unique_ptr<TPersistentObject>()> factory_;
};

// Base of the objects described by a TRecordClass (records and details): their class,
// assignment and access to their registered properties by name.
class TPersistentObject {
public:
    TPersistentObject() = default;
    virtual ~TPersistentObject() = default;
    TPersistentObject(const TPersistentObject&) = delete;
    TPersistentObject& operator=(const TPersistentObject&) = delete;

    static const TRecordClass& StaticClass();
    virtual const TRecordClass& Class() const { return StaticClass(); }
    const std::string& ClassName() const { return Class().Name(); }

    // Source.AssignTo(*this).
    void Assign(const TPersistentObject& source) { source.AssignTo(*this); }
    // Copies this object's registered properties into Dest, which must be of this class or
    // of a descendant; throws EConvertError "Cannot assign a <this class> to a <dest class>"
    // otherwise. Classes override it to copy what is not registered.
    virtual void AssignTo(TPersistentObject& dest) const;

    // The registered property's value; throws EActiveRecordError for an unknown name.
    TVariant GetPropertyValue(std::string_view name) const;
    // Sets the registered property (converted to its kind); throws EActiveRecordError for
    // an unknown name, EConvertError for a value that does not convert.
    void SetPropertyValue(std::string_view name, const TVariant& value);

    // Sets every registered property that has a column of the same name (case ignored) in
    // the current row of DataSet.
    void ReadProperties(const IQuery& dataSet);
    // Writes every registered property into the column of the same name of Rows' current
    // row; a column "InstanceRef" receives the object's address. Throws EActiveRecordError
    // when there is no current row.
    void WriteProperties(TDataSetRows& rows) const;
};

// Adds the class descriptor to a class derived from Base (a TActiveRecord, a
// TActiveRecordDetail or one of their descendants), in its public part; then define
//   void Name::DescribeClass(vnt::TRecordClassBuilder<Name>& c) { c.Table(...); ... }
// in the class's source file (it may name private members).
#define VNT_DECLARE_RECORD_CLASS(Name, Base)                                                \
    static const ::vnt::TRecordClass& StaticClass() {                                       \
        static const ::vnt::TRecordClass c = ::vnt::TRecordClass::Build<Name, Base>(#Name); \
        return c;                                                                           \
    }                                                                                       \
    const ::vnt::TRecordClass& Class() const override {                                     \
        return StaticClass();                                                               \
    }                                                                                       \
    static void DescribeClass(::vnt::TRecordClassBuilder<Name>& c)

namespace detail {

template <class M>
constexpr TPropertyKind KindOf() {
    using V = std::remove_cvref_t<M>;
    if constexpr (std::is_same_v<V, bool>)
        return TPropertyKind::Boolean;
    else if constexpr (std::is_enum_v<V>)
        return TPropertyKind::Integer;
    else if constexpr (std::is_integral_v<V>)
        return sizeof(V) < 4 || (sizeof(V) == 4 && std::is_signed_v<V>) ? TPropertyKind::Integer
                                                                        : TPropertyKind::Int64;
    else if constexpr (std::is_floating_point_v<V>)
        return TPropertyKind::Double;
    else if constexpr (std::is_same_v<V, Currency>)
        return TPropertyKind::Currency;
    else {
        static_assert(std::is_same_v<V, std::string>, "unsupported property type");
        return TPropertyKind::String;
    }
}

// The member's value as a variant of the kind.
template <class M>
TVariant ToVariant(const M& value, TPropertyKind kind) {
    using V = std::remove_cvref_t<M>;
    if constexpr (std::is_enum_v<V>)
        return TVariant(static_cast<std::int32_t>(value));
    else if constexpr (std::is_floating_point_v<V>)
        return kind == TPropertyKind::DateTime ? TVariant::FromDateTime(value)
                                               : TVariant(static_cast<double>(value));
    else
        return TVariant(value);
}

// The variant (already of the kind) as the member's type.
template <class M>
M FromVariant(const TVariant& value) {
    using V = std::remove_cvref_t<M>;
    if constexpr (std::is_same_v<V, bool>)
        return value.AsBoolean();
    else if constexpr (std::is_enum_v<V>)
        return static_cast<V>(value.AsInt64());
    else if constexpr (std::is_integral_v<V>)
        return static_cast<V>(value.AsInt64());
    else if constexpr (std::is_floating_point_v<V>)
        return static_cast<V>(value.AsDouble());
    else if constexpr (std::is_same_v<V, Currency>)
        return value.AsCurrency();
    else
        return value.AsString();
}

}  // namespace detail

// Describes the class T inside T::DescribeClass. Properties keep the order in which they
// are registered; that is the order of the columns in the statements built from them.
template <class T>
class TRecordClassBuilder {
public:
    explicit TRecordClassBuilder(TRecordClass& cls) : cls_(cls) {}

    // The table the class is stored in.
    TRecordClassBuilder& Table(std::string name) {
        cls_.tableName_ = std::move(name);
        return *this;
    }

    // A column held in a data member; the kind follows the member's type (DateTime must be
    // named, a TDateTime being a double).
    template <class M, class C>
    requires std::is_base_of_v<C, T> TRecordClassBuilder& Field(std::string column, M C::*member,
                                                                std::uint8_t flags = pfNone) {
        return Field(std::move(column), member, detail::KindOf<M>(), flags);
    }
    template <class M, class C>
    requires std::is_base_of_v<C, T> TRecordClassBuilder& Field(std::string column, M C::*member,
                                                                TPropertyKind kind,
                                                                std::uint8_t flags = pfNone) {
        TPropertyInfo p;
        p.Name = std::move(column);
        p.Kind = kind;
        p.Flags = flags;
        p.Get = [member, kind](const TPersistentObject& o) {
            return detail::ToVariant(static_cast<const T&>(o).*member, kind);
        };
        p.Set = [member, kind](TPersistentObject& o, const TVariant& v) {
            static_cast<T&>(o).*member = detail::FromVariant<M>(ConvertToKind(v, kind));
        };
        return Add(std::move(p));
    }

    // A column read and written through a getter and a setter.
    template <class R, class A, class C1, class C2>
    requires std::is_base_of_v<C1, T> && std::is_base_of_v<C2, T> TRecordClassBuilder& Field(
        std::string column, R (C1::*getter)() const, void (C2::*setter)(A),
        std::uint8_t flags = pfNone) {
        return Field(std::move(column), getter, setter, detail::KindOf<R>(), flags);
    }
    template <class R, class A, class C1, class C2>
    requires std::is_base_of_v<C1, T> && std::is_base_of_v<C2, T> TRecordClassBuilder& Field(
        std::string column, R (C1::*getter)() const, void (C2::*setter)(A), TPropertyKind kind,
        std::uint8_t flags = pfNone) {
        TPropertyInfo p;
        p.Name = std::move(column);
        p.Kind = kind;
        p.Flags = flags;
        p.Get = [getter, kind](const TPersistentObject& o) {
            return detail::ToVariant((static_cast<const T&>(o).*getter)(), kind);
        };
        p.Set = [setter, kind](TPersistentObject& o, const TVariant& v) {
            (static_cast<T&>(o).*
             setter)(detail::FromVariant<std::remove_cvref_t<A>>(ConvertToKind(v, kind)));
        };
        return Add(std::move(p));
    }

    // A key column (Field with pfKey).
    template <class M, class C>
    requires std::is_base_of_v<C, T> TRecordClassBuilder& Key(std::string column, M C::*member) {
        return Field(std::move(column), member, pfKey);
    }

    // The key column that takes the new id of an inserted record, and how it is drawn.
    template <class M, class C>
    requires std::is_base_of_v<C, T> TRecordClassBuilder& Id(std::string column, M C::*member,
                                                             TIdStrategy strategy) {
        static_assert(std::is_integral_v<M> && !std::is_same_v<M, bool>, "ids are integers");
        cls_.idName_ = column;
        cls_.idStrategy_ = strategy;
        return Field(std::move(column), member, pfKey);
    }

    // The generator of TIdStrategy::Generator, when not "<table>_Gen".
    TRecordClassBuilder& Generator(std::string name) {
        cls_.generatorName_ = std::move(name);
        return *this;
    }

    // A dependent record class (a TActiveRecordDetail) saved and deleted with this one.
    TRecordClassBuilder& Detail(const TRecordClass& detailClass) {
        cls_.details_.push_back(&detailClass);
        return *this;
    }

private:
    TRecordClassBuilder& Add(TPropertyInfo p);

    TRecordClass& cls_;
};

template <class T>
TRecordClassBuilder<T>& TRecordClassBuilder<T>::Add(TPropertyInfo p) {
    // A redefinition in a descendant replaces the inherited property in place.
    for (auto& existing : cls_.properties_) {
        if (SameText(existing.Name, p.Name)) {
            existing = std::move(p);
            return *this;
        }
    }
    cls_.properties_.push_back(std::move(p));
    return *this;
}

template <class T, class Base>
TRecordClass TRecordClass::Build(const char* name) {
    static_assert(std::is_base_of_v<Base, T> && std::is_base_of_v<TPersistentObject, Base>);
    TRecordClass cls = Base::StaticClass();
    cls.name_ = name;
    cls.parent_ = &Base::StaticClass();
    cls.factory_ = nullptr;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        cls.factory_ = [] { return std::unique_ptr<TPersistentObject>(std::make_unique<T>()); };
    TRecordClassBuilder<T> builder(cls);
    T::DescribeClass(builder);
    return cls;
}

}  // namespace vnt
