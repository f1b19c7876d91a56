#include "foundation/database/VntFirebird.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <regex>
#include <utility>

#include "foundation/VntConfig.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntFbHandle.h"

namespace vnt {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IBlob;
using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::IXpbBuilder;

namespace fb {

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util() {
    return Master()->getUtilInterface();
}

std::string StatusText(const IStatus* status) {
    char buffer[4096];
    const unsigned length =
        Util()->formatStatus(buffer, sizeof buffer, const_cast<IStatus*>(status));
    std::string text(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The connection is UTF8, but a server text may come in another character set.
    return IsValidUtf8(text) ? text : Win1252ToUtf8(text);
}

TClientError ClientError(const IStatus* status) {
    TClientError error;
    error.Text = StatusText(status);
    const ISC_STATUS* v = const_cast<IStatus*>(status)->getErrors();
    const auto addArgument = [&error](std::string text) {
        // Texts belong to the code before them.
        if (error.Codes.empty()) return;
        error.Codes.back().Arguments.push_back(IsValidUtf8(text) ? text : Win1252ToUtf8(text));
    };
    while (v != nullptr && v[0] != isc_arg_end) {
        switch (v[0]) {
            case isc_arg_gds:
                error.Codes.push_back({v[1], {}});
                break;
            case isc_arg_string:
            case isc_arg_interpreted:
                addArgument(reinterpret_cast<const char*>(v[1]));
                break;
            case isc_arg_cstring:
                addArgument(std::string(reinterpret_cast<const char*>(v[2]),
                                        static_cast<std::size_t>(v[1])));
                break;
            default:
                break;  // numbers, SQLSTATE and the like
        }
        v += v[0] == isc_arg_cstring ? 3 : 2;
    }
    return error;
}

// The transaction rules of the program, in one place. Every transaction reads committed
// data with record versions: a save sees what other attachments committed after it began
// (a MAX + 1 id drawn inside it counts their rows). Every transaction that may wait for a
// row held by another one waits at most the connection's lock time-out: an edit left open in
// another program must end the run with a clear error, not freeze it.
TFbHandle<ITransaction> StartTransaction(IAttachment* attachment, TTransactionKind kind,
                                         int lockTimeout) {
    TFbStatus st;
    TFbHandle<IXpbBuilder> tpb(Util()->getXpbBuilder(st.Get(), IXpbBuilder::TPB, nullptr, 0));
    // The builder starts the block with its version itself.
    tpb->insertTag(st.Get(), kind == TTransactionKind::ReadOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(st.Get(), isc_tpb_read_committed);
    tpb->insertTag(st.Get(), isc_tpb_rec_version);
    if (kind == TTransactionKind::NoWait) {
        tpb->insertTag(st.Get(), isc_tpb_nowait);
    } else {
        tpb->insertTag(st.Get(), isc_tpb_wait);
        tpb->insertInt(st.Get(), isc_tpb_lock_timeout, std::max(lockTimeout, 1));
    }
    return TFbHandle<ITransaction>(attachment->startTransaction(
        st.Get(), tpb->getBufferLength(st.Get()), tpb->getBuffer(st.Get())));
}

void RollbackQuietly(TFbHandle<ITransaction>& transaction) {
    if (!transaction) return;
    try {
        TFbStatus st;
        transaction->rollback(st.Get());
        transaction.Forget();
    } catch (...) {
        transaction.Reset();
    }
}

}  // namespace fb

namespace {

constexpr unsigned kDialect = 3;
constexpr unsigned kCharSetUtf8 = 4;
constexpr unsigned kCharSetOctets = 1;
// Day number of 30 December 1899 in the client's date count (from 17 November 1858).
constexpr int kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0;  // 1/10000 s
constexpr std::size_t kMaxVarying = 32765;

thread_local TVntConnection* currentConnection = nullptr;

using fb::RollbackQuietly;
using fb::TTransactionKind;

// True when the text is a query (SELECT or WITH first): the statements that may run read-only.
bool LooksLikeQuery(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    const std::string_view rest = sql.substr(i);
    const auto startsWith = [rest](std::string_view word) {
        return rest.size() > word.size() && SameText(rest.substr(0, word.size()), word) &&
               static_cast<unsigned char>(rest[word.size()]) <= ' ';
    };
    return startsWith("SELECT") || startsWith("WITH");
}

// Thrown inside the layer when a statement tried read-only turns out to write.
struct TNeedsWrite {};

// True when the status vector holds one of Codes.
bool HasCode(const IStatus* status, std::initializer_list<ISC_STATUS> codes) {
    const ISC_STATUS* v = const_cast<IStatus*>(status)->getErrors();
    while (v != nullptr && v[0] != isc_arg_end) {
        if (v[0] == isc_arg_gds && std::find(codes.begin(), codes.end(), v[1]) != codes.end())
            return true;
        v += v[0] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

std::string HeldTable(IAttachment* attachment, const std::string& text, std::string_view statement);

// The library's exception for a client error, translated by its codes (ThrowDatabaseError).
// Attachment, when given, is asked for the source of the trigger or procedure whose
// statement waited, to name the table whose row was held.
[[noreturn]] void RaiseStatus(const IStatus* status, std::string_view statement, int lockTimeout,
                              std::chrono::steady_clock::duration waited = {},
                              IAttachment* attachment = nullptr) {
    const TClientError error = fb::ClientError(status);
    TLockWait wait;
    wait.Timeout = lockTimeout;
    wait.Waited = waited;
    wait.HeldTable = [&] { return HeldTable(attachment, error.Text, statement); };
    ThrowDatabaseError(error, std::string(statement), wait);
}

void Commit(fb::TFbHandle<ITransaction>& transaction, std::string_view statement, int lockTimeout) {
    try {
        fb::TFbStatus st;
        transaction->commit(st.Get());
        transaction.Forget();
    } catch (const FbException& e) {
        // The status goes with the handle: keep the exception to raise after the rollback.
        try {
            RaiseStatus(e.getStatus(), statement, lockTimeout);
        } catch (...) {
            RollbackQuietly(transaction);
            throw;
        }
    }
}

TDateTime DateFromClient(ISC_DATE date, ISC_TIME time) {
    const double day = static_cast<double>(date) - kDateOffset;
    const double fraction = static_cast<double>(time) / kTimeUnitsPerDay;
    // Before day 0 the fraction still counts forwards from the day's midnight.
    return day < 0 ? day - fraction : day + fraction;
}

void DateToClient(TDateTime value, ISC_DATE& date, ISC_TIME& time) {
    double day = std::trunc(value);
    long long ms = std::llround(std::fabs(value - day) * 86400000.0);
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        day += value < 0 ? -1 : 1;
    }
    date = static_cast<ISC_DATE>(day) + kDateOffset;
    time = static_cast<ISC_TIME>(ms * 10);
}

// A NUMERIC value: money when it fits with up to 4 decimals, a double otherwise.
TVariant ScaledValue(std::int64_t raw, int scale) {
    if (scale >= -4) {
        std::int64_t factor = 1;
        for (int i = scale; i > -4; --i) factor *= 10;
        if (raw <= std::numeric_limits<std::int64_t>::max() / factor &&
            raw >= std::numeric_limits<std::int64_t>::min() / factor)
            return TVariant(Currency::FromUnits(raw * factor));
    }
    return TVariant(static_cast<double>(raw) * std::pow(10.0, scale));
}

std::string ReadBlob(IAttachment* attachment, ITransaction* transaction, ISC_QUAD id) {
    fb::TFbStatus st;
    fb::TFbHandle<IBlob> blob(attachment->openBlob(st.Get(), transaction, &id, 0, nullptr));
    std::string content;
    char buffer[32768];
    for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(st.Get(), sizeof buffer, buffer, &got);
        if (result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT)
            content.append(buffer, got);
        else
            break;
    }
    blob->close(st.Get());
    blob.Forget();
    return content;
}

ISC_QUAD WriteBlob(IAttachment* attachment, ITransaction* transaction, const std::string& data) {
    fb::TFbStatus st;
    ISC_QUAD id{};
    fb::TFbHandle<IBlob> blob(attachment->createBlob(st.Get(), transaction, &id, 0, nullptr));
    constexpr std::size_t kSegment = 32768;
    for (std::size_t pos = 0; pos < data.size(); pos += kSegment) {
        const std::size_t n = std::min(kSegment, data.size() - pos);
        blob->putSegment(st.Get(), static_cast<unsigned>(n), data.data() + pos);
    }
    blob->close(st.Get());
    blob.Forget();
    return id;
}

TColumnInfo DescribeColumn(IMessageMetadata* meta, unsigned i) {
    fb::TFbStatus st;
    TColumnInfo column;
    column.Name = meta->getAlias(st.Get(), i);
    const unsigned type = meta->getType(st.Get(), i) & ~1u;
    const int scale = meta->getScale(st.Get(), i);
    const unsigned length = meta->getLength(st.Get(), i);
    const unsigned charSet = meta->getCharSet(st.Get(), i);
    column.Scale = scale;
    column.Size = static_cast<int>(length);
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            column.DataType = type == SQL_TEXT ? TFieldType::ftFixedChar : TFieldType::ftString;
            if (charSet == kCharSetUtf8) column.Size = static_cast<int>(length / 4);
            break;
        case SQL_SHORT:
            column.DataType = scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftSmallint;
            break;
        case SQL_LONG:
            column.DataType = scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftInteger;
            break;
        case SQL_INT64:
            column.DataType = scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            column.DataType = TFieldType::ftFloat;
            break;
        case SQL_TYPE_DATE:
            column.DataType = TFieldType::ftDate;
            break;
        case SQL_TYPE_TIME:
            column.DataType = TFieldType::ftTime;
            break;
        case SQL_TIMESTAMP:
            column.DataType = TFieldType::ftDateTime;
            break;
        case SQL_BLOB:
            column.DataType =
                meta->getSubType(st.Get(), i) == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
            break;
        case SQL_BOOLEAN:
            column.DataType = TFieldType::ftBoolean;
            break;
        default:
            column.DataType = TFieldType::ftUnknown;
            break;
    }
    return column;
}

TRowValues DecodeRow(IAttachment* attachment, ITransaction* transaction, IMessageMetadata* meta,
                     const std::vector<TColumnInfo>& columns, const unsigned char* buffer) {
    fb::TFbStatus st;
    TRowValues row;
    row.reserve(columns.size());
    for (unsigned i = 0; i < columns.size(); ++i) {
        const unsigned char* data = buffer + meta->getOffset(st.Get(), i);
        const auto nullFlag =
            *reinterpret_cast<const short*>(buffer + meta->getNullOffset(st.Get(), i));
        if (nullFlag != 0) {
            row.push_back(TVariant::Null());
            continue;
        }
        const unsigned type = meta->getType(st.Get(), i) & ~1u;
        const int scale = meta->getScale(st.Get(), i);
        auto read = [data]<class T>(T*) {
            T v;
            std::memcpy(&v, data, sizeof v);
            return v;
        };
        switch (type) {
            case SQL_TEXT: {
                std::string text(reinterpret_cast<const char*>(data), meta->getLength(st.Get(), i));
                if (meta->getCharSet(st.Get(), i) != kCharSetOctets) {
                    const std::size_t end = text.find_last_not_of(' ');
                    text.erase(end == std::string::npos ? 0 : end + 1);
                }
                row.emplace_back(std::move(text));
                break;
            }
            case SQL_VARYING: {
                const auto length = read(static_cast<unsigned short*>(nullptr));
                row.emplace_back(std::string(reinterpret_cast<const char*>(data) + 2, length));
                break;
            }
            case SQL_SHORT: {
                const std::int64_t v = read(static_cast<ISC_SHORT*>(nullptr));
                row.push_back(scale < 0 ? ScaledValue(v, scale) : TVariant(static_cast<int>(v)));
                break;
            }
            case SQL_LONG: {
                const std::int64_t v = read(static_cast<ISC_LONG*>(nullptr));
                row.push_back(scale < 0 ? ScaledValue(v, scale) : TVariant(static_cast<int>(v)));
                break;
            }
            case SQL_INT64: {
                const std::int64_t v = read(static_cast<ISC_INT64*>(nullptr));
                row.push_back(scale < 0 ? ScaledValue(v, scale) : TVariant(v));
                break;
            }
            case SQL_FLOAT:
                row.emplace_back(static_cast<double>(read(static_cast<float*>(nullptr))));
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                row.emplace_back(read(static_cast<double*>(nullptr)));
                break;
            case SQL_TYPE_DATE:
                row.push_back(TVariant::FromDateTime(
                    DateFromClient(read(static_cast<ISC_DATE*>(nullptr)), 0)));
                break;
            case SQL_TYPE_TIME:
                row.push_back(TVariant::FromDateTime(
                    static_cast<double>(read(static_cast<ISC_TIME*>(nullptr))) / kTimeUnitsPerDay));
                break;
            case SQL_TIMESTAMP: {
                const auto ts = read(static_cast<ISC_TIMESTAMP*>(nullptr));
                row.push_back(
                    TVariant::FromDateTime(DateFromClient(ts.timestamp_date, ts.timestamp_time)));
                break;
            }
            case SQL_BLOB:
                row.emplace_back(
                    ReadBlob(attachment, transaction, read(static_cast<ISC_QUAD*>(nullptr))));
                break;
            case SQL_BOOLEAN:
                row.emplace_back(*data != 0);
                break;
            default:
                row.push_back(TVariant::Null());
                break;
        }
    }
    return row;
}

// The input message: each parameter travels as its own kind and the engine converts it to
// the column's type; texts go as UTF8, and into a BLOB parameter as a blob.
struct TInputMessage {
    fb::TFbHandle<IMessageMetadata> Metadata;
    std::vector<unsigned char> Buffer;
};

TInputMessage BuildInput(IAttachment* attachment, ITransaction* transaction, IStatement* statement,
                         std::span<const TVariant> params) {
    using K = TVariant::TKind;
    fb::TFbStatus st;
    TInputMessage message;
    fb::TFbHandle<IMessageMetadata> described(statement->getInputMetadata(st.Get()));
    const unsigned count = described->getCount(st.Get());
    if (params.size() != count)
        throw EDatabaseError("A instrução espera " + std::to_string(count) +
                             " parâmetro(s) e recebeu " + std::to_string(params.size()));
    if (count == 0) return message;

    // Blob ids are created before the message layout is known.
    std::vector<ISC_QUAD> blobs(count);
    std::vector<std::string> texts(count);
    fb::TFbHandle<IMetadataBuilder> builder(described->getBuilder(st.Get()));
    for (unsigned i = 0; i < count; ++i) {
        const TVariant& p = params[i];
        const unsigned target = described->getType(st.Get(), i) & ~1u;
        auto set = [&](unsigned type, unsigned length, int scale = 0, int subType = 0,
                       unsigned charSet = 0) {
            builder->setType(st.Get(), i, type);
            builder->setSubType(st.Get(), i, subType);
            builder->setLength(st.Get(), i, length);
            builder->setCharSet(st.Get(), i, charSet);
            builder->setScale(st.Get(), i, scale);
        };
        switch (p.Kind()) {
            case K::Empty:
                throw EDatabaseError("Nenhum valor para o parâmetro " + std::to_string(i + 1));
            case K::Null:
                break;  // keeps the described type; only the null flag is set
            case K::Boolean:
                if (target == SQL_BOOLEAN)
                    set(SQL_BOOLEAN, 1);
                else
                    set(SQL_SHORT, sizeof(ISC_SHORT));
                break;
            case K::Integer:
                set(SQL_LONG, sizeof(ISC_LONG));
                break;
            case K::Int64:
                set(SQL_INT64, sizeof(ISC_INT64));
                break;
            case K::Currency:
                set(SQL_INT64, sizeof(ISC_INT64), -4);
                break;
            case K::Double:
                set(SQL_DOUBLE, sizeof(double));
                break;
            case K::DateTime:
                set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
                break;
            case K::String:
                texts[i] = p.AsString();
                if (target == SQL_BLOB || texts[i].size() > kMaxVarying) {
                    blobs[i] = WriteBlob(attachment, transaction, texts[i]);
                    set(SQL_BLOB, sizeof(ISC_QUAD), 0,
                        target == SQL_BLOB ? described->getSubType(st.Get(), i) : 1, kCharSetUtf8);
                } else {
                    set(SQL_VARYING,
                        static_cast<unsigned>(std::max<std::size_t>(texts[i].size(), 1)), 0, 0,
                        kCharSetUtf8);
                }
                break;
        }
    }
    message.Metadata.Reset(builder->getMetadata(st.Get()));
    IMessageMetadata* meta = message.Metadata.Get();
    message.Buffer.assign(meta->getMessageLength(st.Get()), 0);
    unsigned char* buffer = message.Buffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const TVariant& p = params[i];
        unsigned char* data = buffer + meta->getOffset(st.Get(), i);
        auto* nullFlag = reinterpret_cast<short*>(buffer + meta->getNullOffset(st.Get(), i));
        *nullFlag = p.Kind() == K::Null ? -1 : 0;
        auto write = [data](const auto& v) { std::memcpy(data, &v, sizeof v); };
        const unsigned type = meta->getType(st.Get(), i) & ~1u;
        switch (p.Kind()) {
            case K::Empty:
            case K::Null:
                break;
            case K::Boolean:
                if (type == SQL_BOOLEAN)
                    *data = p.AsBoolean() ? 1 : 0;
                else
                    write(static_cast<ISC_SHORT>(p.AsBoolean() ? 1 : 0));
                break;
            case K::Integer:
                write(static_cast<ISC_LONG>(p.AsInteger()));
                break;
            case K::Int64:
                write(static_cast<ISC_INT64>(p.AsInt64()));
                break;
            case K::Currency:
                write(static_cast<ISC_INT64>(p.AsCurrency().Units()));
                break;
            case K::Double:
                write(p.AsDouble());
                break;
            case K::DateTime: {
                ISC_TIMESTAMP ts;
                DateToClient(p.AsDateTime(), ts.timestamp_date, ts.timestamp_time);
                write(ts);
                break;
            }
            case K::String:
                if (type == SQL_BLOB) {
                    write(blobs[i]);
                } else {
                    const auto length = static_cast<unsigned short>(texts[i].size());
                    write(length);
                    std::memcpy(data + 2, texts[i].data(), texts[i].size());
                }
                break;
        }
    }
    return message;
}

// Prepares, binds, executes and (with FetchRows) reads every row, in Transaction.
// Lets FbException through; the caller translates it.
TStatementResult Execute(IAttachment* attachment, ITransaction* transaction, const std::string& sql,
                         std::span<const TVariant> params, bool fetchRows, bool readOnly = false) {
    fb::TFbStatus st;
    TStatementResult result;
    // With its length: a NUL inside the text must not end the statement.
    fb::TFbHandle<IStatement> statement(
        attachment->prepare(st.Get(), transaction, static_cast<unsigned>(sql.size()), sql.data(),
                            kDialect, IStatement::PREPARE_PREFETCH_METADATA));
    if (readOnly && statement->getType(st.Get()) != isc_info_sql_stmt_select) throw TNeedsWrite{};
    TInputMessage input = BuildInput(attachment, transaction, statement.Get(), params);
    fb::TFbHandle<IMessageMetadata> output(statement->getOutputMetadata(st.Get()));
    const unsigned columnCount = output->getCount(st.Get());
    for (unsigned i = 0; i < columnCount; ++i)
        result.Columns.push_back(DescribeColumn(output.Get(), i));
    std::vector<unsigned char> row(columnCount > 0 ? output->getMessageLength(st.Get()) : 0);

    const unsigned type = statement->getType(st.Get());
    if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
        fb::TFbHandle<IResultSet> cursor(statement->openCursor(
            st.Get(), transaction, input.Metadata.Get(), input.Buffer.data(), output.Get(), 0));
        if (fetchRows) {
            while (cursor->fetchNext(st.Get(), row.data()) == IStatus::RESULT_OK)
                result.Rows.push_back(
                    DecodeRow(attachment, transaction, output.Get(), result.Columns, row.data()));
        }
        cursor->close(st.Get());
        cursor.Forget();
    } else {
        statement->execute(st.Get(), transaction, input.Metadata.Get(), input.Buffer.data(),
                           columnCount > 0 ? output.Get() : nullptr,
                           columnCount > 0 ? row.data() : nullptr);
        if (fetchRows && columnCount > 0)
            result.Rows.push_back(
                DecodeRow(attachment, transaction, output.Get(), result.Columns, row.data()));
    }
    result.RowsAffected = static_cast<std::int64_t>(statement->getAffectedRecords(st.Get()));
    statement->free(st.Get());
    statement.Forget();
    return result;
}

// The table whose row a statement waited for: the statement's own, or, when the wait came
// from a trigger or procedure (a frame "At trigger 'T' line: L, col: C" of Text, innermost
// first), the table written by the routine's statement at that place, read from its source.
std::string HeldTable(IAttachment* attachment, const std::string& text,
                      std::string_view statement) {
    static const std::regex frame(R"(At (trigger|procedure) '([^']+)' line: (\d+), col: (\d+))");
    if (attachment != nullptr) {
        for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it) {
            const bool trigger = (*it)[1] == "trigger";
            const std::string name = (*it)[2];
            const int line = std::stoi((*it)[3]);
            const int col = std::stoi((*it)[4]);
            try {
                auto transaction = fb::StartTransaction(attachment, TTransactionKind::ReadOnly, 0);
                const std::string sql =
                    trigger ? "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE "
                              "RDB$TRIGGER_NAME = '" +
                                  ReplaceAll(name, "'", "''") + "'"
                            : "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                              "RDB$PROCEDURE_NAME = '" +
                                  ReplaceAll(name, "'", "''") + "'";
                const TStatementResult result =
                    Execute(attachment, transaction.Get(), sql, {}, true, true);
                RollbackQuietly(transaction);
                if (result.Rows.empty()) continue;
                const std::string source = result.Rows.front()[0].AsString();
                std::size_t at = 0;
                for (int l = 1; l < line && at != std::string::npos; ++l) {
                    at = source.find('\n', at);
                    if (at != std::string::npos) ++at;
                }
                if (at == std::string::npos) continue;
                at += static_cast<std::size_t>(std::max(col - 1, 0));
                if (at >= source.size()) continue;
                const std::string table = StatementTable(source.substr(at));
                if (!table.empty()) return table;
            } catch (const std::exception&) {
                // Only a better name was sought: the statement's own table will do.
            }
        }
    }
    return StatementTable(statement);
}

// An embedded engine opened once by root leaves files in the lock folder that no other user
// may write, and every later open by the service's user fails with the engine's bare
// "fb_init: Permission denied": name the folder, the owner and the fix.
std::string LockFolderProblem() {
    const char* env = std::getenv("FIREBIRD_LOCK");
    const std::string folder = env && *env ? env : "/tmp/firebird";
    const std::string entry = FirstEntryNotWritable(folder);
    if (entry.empty()) return {};
    struct stat st {};
    const std::string owner = ::stat(entry.c_str(), &st) == 0 ? UserNameOf(st.st_uid) : "?";
    const std::string user = UserName();
    return "; a pasta de travas do Firebird " + folder + " (FIREBIRD_LOCK) tem " + entry +
           " de " + owner + ", que o usuário " + user +
           " não pode gravar: rode o --check como o usuário do serviço (runuser -u " + user +
           " -- SincronizadorSoltra --check) e corrija a pasta com chown -R " + user + " " +
           folder;
}

std::string DadosKey(const char* key) {
    return std::string("\"") + key + "\" da seção \"Dados\" do norta.ini";
}

// The settings of norta.ini a failed open points at, with what to do; empty when none does.
std::string OpenFailureFix(TDatabaseErrorKind kind, const IDatabaseConfig& config) {
    switch (kind) {
        case TDatabaseErrorKind::LoginRefused: {
            // Any pair but sysdba, or the factory password, is read scrambled.
            const bool embaralhadas = !SameText(config.UserName(), kDefaultDatabaseUser) &&
                                      config.Password() != kDefaultDatabasePassword;
            return "usuário ou senha recusados pelo servidor do banco; confira as chaves "
                   "\"UserName\" e \"Password\" da seção \"Dados\" do norta.ini" +
                   std::string(embaralhadas
                                   ? " (embaralhadas: gere-as de novo com SincronizadorSoltra "
                                     "--scramble-credentials)"
                                   : " (um usuário diferente de sysdba com senha diferente da de "
                                     "fábrica vai embaralhado: SincronizadorSoltra "
                                     "--scramble-credentials)");
        }
        case TDatabaseErrorKind::Unreachable:
            return "o servidor do banco não respondeu; confira o servidor e a porta na chave " +
                   DadosKey("DataBase") + " (servidor/porta:caminho) e se o Firebird está no ar";
        case TDatabaseErrorKind::DatabaseMissing:
            return "o arquivo do banco não pôde ser aberto; confira o caminho na chave " +
                   DadosKey("DataBase") +
                   (IsEmbeddedDatabase(config.Database())
                        ? std::string(" (um caminho sem servidor abre o arquivo neste computador)")
                        : std::string(" (o caminho é o do computador do servidor)"));
        default:
            return {};
    }
}

}  // namespace

bool IsEmbeddedDatabase(const std::string& database) {
    return database.find(':') == std::string::npos;
}

std::string BuildDatabaseString(const std::string& host, int port, const std::string& path) {
    if (host.empty()) return path;
    return host + "/" + std::to_string(port) + ":" + path;
}

struct TVntConnection::TImpl {
    TConnectionParams params;
    std::string name;
    fb::TFbHandle<IAttachment> attachment;
    fb::TFbHandle<ITransaction> scopeTransaction;
    int scopeDepth = 0;
    bool batch = false;    // the outermost scope is a batch
    // A batch's transaction starts at its first write: a page that only reads (a rerun) then
    // costs no durable commit, and its reads run read-only as they would alone.
    bool pending = false;
    bool damaged = false;  // an inner scope's work could not be undone: never commit
    std::vector<TBatchEndWork> deferred;  // for the batch's end
    TStatementTrace trace;
    TStatementLog log;

    void EnsureOpen(TVntConnection& self) {
        if (attachment) return;
        self.Open();
    }

    // Runs one statement in a transaction of its own, committed when it completes. A query
    // is tried read-only first; one that turns out to write (WITH LOCK, a procedure that
    // changes rows) runs again in a transaction that may write.
    TStatementResult RunAlone(const std::string& sql, std::span<const TVariant> values,
                              bool fetchRows, std::string_view shown) {
        if (LooksLikeQuery(sql)) {
            try {
                return RunInTransactionOfItsOwn(sql, values, fetchRows, shown, true);
            } catch (const TNeedsWrite&) {
            }
        }
        return RunInTransactionOfItsOwn(sql, values, fetchRows, shown, false);
    }

    TStatementResult RunInTransactionOfItsOwn(const std::string& sql,
                                              std::span<const TVariant> values, bool fetchRows,
                                              std::string_view shown, bool readOnly) {
        fb::TFbHandle<ITransaction> transaction;
        TStatementResult result;
        const auto start = std::chrono::steady_clock::now();
        try {
            transaction = fb::StartTransaction(
                attachment.Get(), readOnly ? TTransactionKind::ReadOnly : TTransactionKind::Write,
                params.LockTimeout);
            result = Execute(attachment.Get(), transaction.Get(), sql, values, fetchRows, readOnly);
        } catch (const FbException& e) {
            const bool writes = readOnly && HasCode(e.getStatus(), {isc_read_only_trans});
            try {
                if (writes) throw TNeedsWrite{};
                RaiseStatus(e.getStatus(), shown, params.LockTimeout,
                            std::chrono::steady_clock::now() - start, attachment.Get());
            } catch (...) {
                RollbackQuietly(transaction);
                throw;
            }
        } catch (...) {
            RollbackQuietly(transaction);
            throw;
        }
        Commit(transaction, shown, params.LockTimeout);
        if (log) log(readOnly ? TLogEvent::AloneReadOnly : TLogEvent::Alone, sql, values);
        return result;
    }

    // Ends an inner scope: its savepoint released, or its work undone.
    void EndSavepoint(const std::string& savepoint, bool commit) {
        if (commit) {
            try {
                RunInScope("RELEASE SAVEPOINT " + savepoint);
            } catch (const FbException& e) {
                RaiseStatus(e.getStatus(), "RELEASE SAVEPOINT", params.LockTimeout);
            }
        } else {
            try {
                RunInScope("ROLLBACK TO SAVEPOINT " + savepoint);
                RunInScope("RELEASE SAVEPOINT " + savepoint);
            } catch (...) {
                // Its work is still in the transaction: committing would keep half a save.
                damaged = true;
            }
        }
        if (log)
            log(commit ? TLogEvent::SavepointRelease : TLogEvent::SavepointRollback, savepoint,
                {});
    }

    // Starts the pending batch's transaction; lets FbException through.
    void StartPending() {
        if (!pending) return;
        scopeTransaction =
            fb::StartTransaction(attachment.Get(), TTransactionKind::Write, params.LockTimeout);
        pending = false;
        if (log) log(TLogEvent::ScopeBegin, "BATCH", {});
    }

    // Runs a statement of the scope itself (savepoints); lets FbException through.
    void RunInScope(const std::string& sql) {
        fb::TFbStatus st;
        attachment->execute(st.Get(), scopeTransaction.Get(), static_cast<unsigned>(sql.size()),
                            sql.data(), kDialect, nullptr, nullptr, nullptr, nullptr);
    }
};

TVntConnection::TVntConnection(TConnectionParams params, std::string connectionName)
    : impl_(std::make_unique<TImpl>()) {
    impl_->params = std::move(params);
    impl_->name = std::move(connectionName);
}

TVntConnection::~TVntConnection() {
    Close();
}

const TConnectionParams& TVntConnection::Params() const {
    return impl_->params;
}
const std::string& TVntConnection::ConnectionName() const {
    return impl_->name;
}
bool TVntConnection::Connected() const {
    return static_cast<bool>(impl_->attachment);
}
bool TVntConnection::InTransaction() const {
    return impl_->scopeDepth > 0;
}

void TVntConnection::SetStatementTrace(TStatementTrace trace) {
    impl_->trace = std::move(trace);
}

void TVntConnection::SetStatementLog(TStatementLog log) {
    impl_->log = std::move(log);
}

void TVntConnection::Open() {
    if (impl_->attachment) return;
    const TConnectionParams& p = impl_->params;
    // "host/port:" without a path names no database either.
    if (p.Database.empty() || p.Database.back() == ':')
        throw EDatabaseError("Nenhum banco de dados informado para a conexão " + impl_->name);
    try {
        fb::TFbStatus st;
        fb::TFbHandle<IXpbBuilder> dpb(
            fb::Util()->getXpbBuilder(st.Get(), IXpbBuilder::DPB, nullptr, 0));
        if (!p.UserName.empty()) dpb->insertString(st.Get(), isc_dpb_user_name, p.UserName.c_str());
        if (!p.Password.empty()) dpb->insertString(st.Get(), isc_dpb_password, p.Password.c_str());
        dpb->insertString(st.Get(), isc_dpb_lc_ctype, p.CharacterSet.c_str());
        // Our texts are UTF-8, as the server keeps passwords: without this tag the client
        // converts them from the locale's character set, and under "C" a password with
        // accents never arrives ("Bad international character in tag isc_dpb_password").
        dpb->insertTag(st.Get(), isc_dpb_utf8_filename);
        dpb->insertInt(st.Get(), isc_dpb_sql_dialect, std::stoi(p.SQLDialect));
        // The engine's default cache grows with the database up to 2048 pages (16 MiB); a run
        // reads each record a few times at most, so a small cache keeps the memory of a run
        // flat as the data grows. It must still hold the upper levels of the indexes a page of
        // records writes: on a customer's history 128 pages did not, and each evicted page was
        // written at once (forced writes) and read again, 2.5 times the writes of 256 pages.
        // Embedded, the engine ignores a plain buffer count but takes the per-database
        // setting. A server's cache belongs to the server and is left alone.
        if (p.CachePages > 0 && IsEmbeddedDatabase(p.Database))
            dpb->insertString(st.Get(), isc_dpb_config,
                              ("DefaultDbCachePages=" + std::to_string(p.CachePages)).c_str());
        fb::TFbHandle<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        impl_->attachment.Reset(provider->attachDatabase(st.Get(), p.Database.c_str(),
                                                         dpb->getBufferLength(st.Get()),
                                                         dpb->getBuffer(st.Get())));
    } catch (const FbException& e) {
        const TClientError error = fb::ClientError(e.getStatus());
        // Files of another user in the lock folder fail every open, whatever the path says.
        if (IsEmbeddedDatabase(p.Database))
            if (const std::string pasta = LockFolderProblem(); !pasta.empty())
                throw EDatabaseError(error.Text + pasta, error, TDatabaseErrorKind::Other);
        throw EDatabaseError(error.Text, error, ClassifyOpenError(error));
    } catch (const std::logic_error&) {
        throw EDatabaseError("Dialeto SQL inválido: " + p.SQLDialect);
    }
}

void TVntConnection::Close() {
    RollbackQuietly(impl_->scopeTransaction);
    impl_->scopeDepth = 0;
    impl_->pending = false;
    impl_->damaged = false;
    RunDeferred(false);
    if (!impl_->attachment) return;
    try {
        fb::TFbStatus st;
        impl_->attachment->detach(st.Get());
        impl_->attachment.Forget();
    } catch (...) {
        impl_->attachment.Reset();
    }
}

TStatementResult TVntConnection::Run(const std::string& sql, std::span<const TVariant> params,
                                     bool fetchRows, std::string_view shownText) {
    const std::string_view shown = shownText.empty() ? std::string_view(sql) : shownText;
    impl_->EnsureOpen(*this);
    if (impl_->trace) impl_->trace(std::string(shown));
    if (impl_->pending && LooksLikeQuery(sql)) {
        try {
            return impl_->RunInTransactionOfItsOwn(sql, params, fetchRows, shown, true);
        } catch (const TNeedsWrite&) {
        }
    }
    if (impl_->scopeDepth > 0) {
        const auto start = std::chrono::steady_clock::now();
        try {
            impl_->StartPending();
            TStatementResult result = Execute(
                impl_->attachment.Get(), impl_->scopeTransaction.Get(), sql, params, fetchRows);
            // Logged once done: a replay of the log must not stop at a statement that failed.
            if (impl_->log) impl_->log(TLogEvent::InScope, sql, params);
            return result;
        } catch (const FbException& e) {
            RaiseStatus(e.getStatus(), shown, impl_->params.LockTimeout,
                        std::chrono::steady_clock::now() - start, impl_->attachment.Get());
        }
    }
    return impl_->RunAlone(sql, params, fetchRows, shown);
}

TStatementResult TVntConnection::RunAutonomous(const std::string& sql, bool fetchRows) {
    impl_->EnsureOpen(*this);
    if (impl_->trace) impl_->trace(sql);
    return impl_->RunAlone(sql, {}, fetchRows, sql);
}

bool TVntConnection::DeferToBatchEnd(TBatchEndWork work) {
    if (impl_->scopeDepth == 0 || !impl_->batch) return false;
    impl_->deferred.push_back(std::move(work));
    return true;
}

void TVntConnection::RunDeferred(bool committed) noexcept {
    impl_->batch = false;
    auto deferred = std::move(impl_->deferred);
    impl_->deferred.clear();
    for (auto& work : deferred) {
        try {
            work(committed);
        } catch (...) {
            // Each one on its own: what one could not do must not keep the others from theirs.
        }
    }
}

void TVntConnection::BeginScope(bool batch) {
    impl_->EnsureOpen(*this);
    const std::string savepoint = "VNT_SCOPE_" + std::to_string(impl_->scopeDepth);
    try {
        if (impl_->scopeDepth == 0) {
            impl_->batch = batch;
            impl_->pending = batch;
            impl_->damaged = false;
            if (!batch)
                impl_->scopeTransaction = fb::StartTransaction(
                    impl_->attachment.Get(), TTransactionKind::Write, impl_->params.LockTimeout);
        } else {
            impl_->StartPending();
            impl_->RunInScope("SAVEPOINT " + savepoint);
        }
    } catch (const FbException& e) {
        RaiseStatus(e.getStatus(), "SAVEPOINT", impl_->params.LockTimeout);
    }
    if (impl_->log && !impl_->pending) {
        if (impl_->scopeDepth == 0)
            impl_->log(TLogEvent::ScopeBegin, "", {});
        else
            impl_->log(TLogEvent::SavepointBegin, savepoint, {});
    }
    ++impl_->scopeDepth;
}

void TVntConnection::EndScope(bool commit) {
    if (impl_->scopeDepth == 0) return;  // the connection was closed under the scope
    const int depth = --impl_->scopeDepth;
    if (depth > 0) {
        impl_->EndSavepoint("VNT_SCOPE_" + std::to_string(depth), commit);
        return;
    }
    if (std::exchange(impl_->pending, false)) {
        // Nothing was written: no transaction to end.
        impl_->damaged = false;
        RunDeferred(commit);
        return;
    }
    const bool damaged = std::exchange(impl_->damaged, false);
    if (impl_->log)
        impl_->log(commit && !damaged ? TLogEvent::ScopeCommit : TLogEvent::ScopeRollback, {}, {});
    if (commit && damaged) {
        RollbackQuietly(impl_->scopeTransaction);
        RunDeferred(false);
        throw EDatabaseError(
            "Transação desfeita: o trabalho de uma gravação que falhou não pôde ser desfeito "
            "sozinho");
    }
    if (!commit) {
        RollbackQuietly(impl_->scopeTransaction);
        RunDeferred(false);
        return;
    }
    try {
        Commit(impl_->scopeTransaction, "COMMIT", impl_->params.LockTimeout);
    } catch (...) {
        RunDeferred(false);
        throw;
    }
    RunDeferred(true);
}

void TVntConnection::CreateDatabase(const std::string& path, const std::string& userName,
                                    const std::string& password, int pageSize,
                                    const std::string& defaultCharSet) {
    try {
        fb::TFbStatus st;
        fb::TFbHandle<IXpbBuilder> dpb(
            fb::Util()->getXpbBuilder(st.Get(), IXpbBuilder::DPB, nullptr, 0));
        dpb->insertInt(st.Get(), isc_dpb_page_size, pageSize);
        dpb->insertString(st.Get(), isc_dpb_set_db_charset, defaultCharSet.c_str());
        dpb->insertString(st.Get(), isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(st.Get(), isc_dpb_sql_dialect, kDialect);
        if (!userName.empty()) dpb->insertString(st.Get(), isc_dpb_user_name, userName.c_str());
        if (!password.empty()) dpb->insertString(st.Get(), isc_dpb_password, password.c_str());
        fb::TFbHandle<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        fb::TFbHandle<IAttachment> attachment(provider->createDatabase(
            st.Get(), path.c_str(), dpb->getBufferLength(st.Get()), dpb->getBuffer(st.Get())));
        attachment->detach(st.Get());
        attachment.Forget();
    } catch (const FbException& e) {
        throw EDatabaseError(fb::StatusText(e.getStatus()));
    }
}

TTransactionScope::TTransactionScope(TVntConnection& connection, TScopeKind kind)
    : connection_(connection), exceptionsAtStart_(std::uncaught_exceptions()) {
    connection_.BeginScope(kind == TScopeKind::Batch);
}

TTransactionScope::~TTransactionScope() noexcept(false) {
    const bool failing = std::uncaught_exceptions() > exceptionsAtStart_;
    if (failing) {
        try {
            connection_.EndScope(false);
        } catch (...) {
            // Never a second exception while one is leaving the scope.
        }
        return;
    }
    connection_.EndScope(true);
}

std::unique_ptr<TVntConnection> CreateConnection(const IDatabaseConfig& config) {
    TConnectionParams params;
    params.Database = BuildDatabaseString(config.HostName(), config.Port(), config.Database());
    params.UserName = config.UserName();
    params.Password = config.Password();
    params.SQLDialect = "3";
    params.LockTimeout = config.LockTimeout();
    params.CachePages = kEmbeddedCachePages;
    if (const std::string error = config.CredentialError(); !error.empty())
        throw EDatabaseError(error);
    if (params.LockTimeout <= 0)
        throw EDatabaseError(
            "Valor inválido para \"LockTimeout\" na seção \"Dados\" do norta.ini: "
            "informe de 1 a " +
            std::to_string(kMaxLockTimeout) + " segundos");
    auto connection = std::make_unique<TVntConnection>(std::move(params));
    if (config.Database().empty()) return connection;
    try {
        connection->Open();
    } catch (const EDatabaseError& e) {
        const std::string correcao = OpenFailureFix(e.Kind(), config);
        if (correcao.empty()) throw;
        throw EDatabaseError(std::string(e.what()) + "; " + correcao, e.Cause(), e.Kind());
    }
    return connection;
}

std::unique_ptr<TVntConnection> CloneConnection(const TVntConnection& source) {
    auto connection = std::make_unique<TVntConnection>(source.Params(), source.ConnectionName());
    connection->Open();
    return connection;
}

IAttachment* TConnectionAccess::Attachment(TVntConnection& connection) {
    connection.impl_->EnsureOpen(connection);
    return connection.impl_->attachment.Get();
}

TVntConnection* CurrentConnection() {
    return currentConnection;
}

void SetCurrentConnection(TVntConnection* connection) {
    currentConnection = connection;
}

}  // namespace vnt
