/*
 * Lets a caller drive SQLite through integer ids: opening records a connection under a generated
 * id, and later calls look that id up before touching SQLite. The first-generation and _v2 calls
 * differ only in how they pick a statement; both reduce it to a Target and share the same _on
 * helpers. A listed statement can also be the default one, so the code that finalizes checks both
 * places to finalize it once. Bindings may point straight into a database's blobs, so statements
 * are finalized or their bindings cleared before blob memory is released.
 */
#include "qvk/services/sqlite3db.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace qvk::sqlite3db {

namespace {

const char* const TAG = "[SQLite3]";
// Has the same value as a genuine SQLITE_ERROR, so the result alone does not tell a refused call
// from a failed one.
constexpr int REFUSED = SQLITE_ERROR;
// Excludes the terminating zero: a buffer passed with this limit needs 128 bytes.
constexpr std::size_t NAME_CHARS = 127;

// The host calls the wrapper from one thread at a time.
std::vector<std::unique_ptr<SqliteDatabaseEntry>> g_databases;
// Only initialize and terminate look at this flag; opening a database does not depend on it.
bool g_initialized = false;

// The entry is held by unique_ptr, so the returned pointer survives growth of the vector and is
// lost only when the entry is erased.
SqliteDatabaseEntry* find_database(int id) {
    for (const auto& entry : g_databases)
        if (entry->id == id) return entry.get();
    return nullptr;
}

SqliteDatabaseEntry* find_connected(int id) {
    SqliteDatabaseEntry* entry = find_database(id);
    return entry != nullptr && entry->connection != nullptr ? entry : nullptr;
}

// Returns an iterator rather than a pointer so that finalize_v2 can erase the record it finds;
// callers compare it with end() first.
auto find_listed(SqliteDatabaseEntry& db, int statement_id) {
    return std::find_if(db.statements.begin(), db.statements.end(),
                        [&](const auto& s) { return s->id == statement_id; });
}

// Compares handles, not ids: this is how the default statement is recognised as one the list
// already owns.
bool is_listed(const SqliteDatabaseEntry& db, sqlite3_stmt* statement) {
    return std::any_of(db.statements.begin(), db.statements.end(),
                       [&](const auto& s) { return s->statement == statement; });
}

// A default statement that no list holds would otherwise stay open for good,
// and a connection with an open statement cannot close.
void set_default(SqliteDatabaseEntry& db, sqlite3_stmt* statement) {
    // Three cases keep the old statement open: there is none, it is being set again, or the list
    // owns it and its id must stay usable.
    if (db.default_statement != nullptr && db.default_statement != statement &&
        !is_listed(db, db.default_statement))
        sqlite3_finalize(db.default_statement);
    db.default_statement = statement;
}

void finalize_all(SqliteDatabaseEntry& db) {
    // The unlisted default goes first, while the list can still answer who owns it. A listed
    // default is left to the loop below, otherwise it would be finalized twice.
    if (db.default_statement != nullptr && !is_listed(db, db.default_statement))
        sqlite3_finalize(db.default_statement);
    db.default_statement = nullptr;
    for (const auto& s : db.statements)
        sqlite3_finalize(s->statement);
    db.statements.clear();
}

// Steps 2 to 4 of closing; the entry is gone afterwards.
int close_entry(std::vector<std::unique_ptr<SqliteDatabaseEntry>>::iterator it) {
    SqliteDatabaseEntry& db = **it;
    // Has to precede the erase below: bindings made without a copy point into the blobs, which are
    // freed together with the entry.
    finalize_all(db);
    // close_v2 still frees the connection once anything SQLite itself keeps
    // open (a backup, a blob handle) is done, instead of leaking it.
    const int result = db.connection != nullptr ? sqlite3_close_v2(db.connection) : REFUSED;
    db.connection = nullptr;
    // Destroys the entry and invalidates the db reference, so the result is taken beforehand.
    g_databases.erase(it);
    return result;
}

// Shared path of both open calls; the callback supplies the actual SQLite call. On failure the id
// is left untouched and nothing is recorded, so there is nothing for the caller to close.
int open_with(const char* filename, int* id, const std::function<int(sqlite3**)>& open) {
    if (filename == nullptr || id == nullptr) return REFUSED;
    sqlite3* connection = nullptr;
    const int result = open(&connection);
    if (result != SQLITE_OK) {
        LogMgr::get().tracef("%s unable to open the database %s", TAG, filename);
        // SQLite usually hands out a connection even when opening fails. It carries the error
        // text, so the message is logged before the close, and without the close the connection
        // would leak.
        if (connection != nullptr) {
            const char* message = sqlite3_errmsg(connection);
            if (message != nullptr) LogMgr::get().tracef("%s error: %s", TAG, message);
            sqlite3_close(connection);
        }
        return result;
    }
    auto entry = std::make_unique<SqliteDatabaseEntry>();
    entry->id = GenId();
    entry->connection = connection;
    *id = entry->id;
    // Ownership passes to the list only here, after a successful open, so listed entries come with
    // their connection already set.
    g_databases.push_back(std::move(entry));
    return SQLITE_OK;
}

// Writes up to chars + 1 bytes. With chars 127, a text of 200 characters gives 127 copied bytes
// and the zero at out[127]; a text of 5 gives the zero at out[5].
void copy_text(char* out, const char* text, std::size_t chars) {
    const std::size_t length = std::min(std::strlen(text), chars);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The length counts the terminating zero: without it SQLite copies the text
// to terminate it first.
int sql_bytes(const char* sql) {
    return static_cast<int>(std::strlen(sql) + 1);
}

// --- one statement, either generation ---

struct Target {
    // Kept next to the statement because text and blob binds must search this database's blobs.
    SqliteDatabaseEntry* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Tests the statement alone: the database may be known while no default is set, or while a
    // listed record holds null because its SQL was empty or only a comment.
    explicit operator bool() const { return statement != nullptr; }
};

Target default_target(int db_id) {
    SqliteDatabaseEntry* db = find_connected(db_id);
    return db != nullptr ? Target{db, db->default_statement} : Target{};
}

Target listed_target(int db_id, int statement_id) {
    SqliteDatabaseEntry* db = find_connected(db_id);
    if (db == nullptr) return {};
    auto it = find_listed(*db, statement_id);
    return it != db->statements.end() ? Target{db, (*it)->statement} : Target{};
}

// The blob that holds the first byte, or null.
const SqliteBlob* blob_holding(const SqliteDatabaseEntry& db, const void* data) {
    // The std function objects give a total order even for pointers into different arrays, where
    // the built-in < is unspecified.
    const std::less_equal<const void*> le;
    const std::less<const void*> lt;
    for (const SqliteBlob& blob : db.blobs) {
        const unsigned char* begin = blob.bytes.get();
        // The range is half open, so a blob of size 0 never matches, and neither does a null
        // pointer.
        if (le(begin, data) && lt(data, begin + blob.size)) return &blob;
    }
    return nullptr;
}

// Bytes inside the database's blobs outlive the binding by contract, so
// SQLite may keep the pointer; anything else (a script's temporary) is copied.
sqlite3_destructor_type lifetime_of(const SqliteDatabaseEntry& db, const void* data, std::uint64_t size) {
    const SqliteBlob* blob = blob_holding(db, data);
    if (blob == nullptr) return SQLITE_TRANSIENT;
    const auto offset =
        static_cast<std::uint64_t>(static_cast<const unsigned char*>(data) - blob->bytes.get());
    // The offset is below blob->size, so the subtraction cannot wrap. In a blob of 100 bytes, data
    // at offset 90 leaves 10: size 10 keeps the pointer, size 11 does not fit and takes the
    // copying mode.
    return size <= blob->size - offset ? SQLITE_STATIC : SQLITE_TRANSIENT;
}

int step_on(Target t) {
    return t ? sqlite3_step(t.statement) : REFUSED;
}

// Besides a bad index, SQLite refuses a bind on a statement that has been stepped and not reset
// since; both show up as false. The other bind helpers behave alike.
bool bind_int_on(Target t, int index, int value) {
    return t && sqlite3_bind_int(t.statement, index, value) == SQLITE_OK;
}

bool bind_double_on(Target t, int index, double value) {
    return t && sqlite3_bind_double(t.statement, index, value) == SQLITE_OK;
}

bool bind_text_on(Target t, int index, const char* text) {
    if (!t || text == nullptr) return false;
    // Text inside a blob is measured inside it: a blob need not hold a zero.
    if (const SqliteBlob* blob = blob_holding(*t.db, text)) {
        const auto remaining =
            blob->size -
            static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(text) - blob->bytes.get());
        // The search stops at the blob's end. In a blob of 16 bytes with the text at offset 4, 12
        // bytes remain: a zero 5 bytes in gives length 5, no zero gives length 12.
        const void* zero = std::memchr(text, 0, remaining);
        const auto length =
            zero ? static_cast<std::uint64_t>(static_cast<const char*>(zero) - text) : remaining;
        return sqlite3_bind_text64(t.statement, index, text, length, SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
    }
    // The -1 makes SQLite measure up to the terminating zero, so text outside the blobs must have
    // one.
    return sqlite3_bind_text(t.statement, index, text, -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

// Null data is passed through and binds SQL NULL, whereas bind_text_on refuses a null text.
bool bind_blob_on(Target t, int index, unsigned char* data, std::uint64_t size) {
    if (!t) return false;
    return sqlite3_bind_blob64(t.statement, index, data, size, lifetime_of(*t.db, data, size)) == SQLITE_OK;
}

// SQLite leaves column values undefined without a row or outside it.
bool has_column(Target t, int column) {
    // sqlite3_data_count is 0 before the first row, after the last one and for a null statement,
    // so this one comparison covers a missing row as well as a column that is too high.
    return t && column >= 0 && column < sqlite3_data_count(t.statement);
}

// Returns false without writing to value. SQLite converts on reading, so a NULL column succeeds
// with 0; get_column_type_on tells the two apart.
bool column_get_int_on(Target t, int column, int* value) {
    if (value == nullptr || !has_column(t, column)) return false;
    *value = sqlite3_column_int(t.statement, column);
    return true;
}

bool column_get_double_on(Target t, int column, double* value) {
    if (value == nullptr || !has_column(t, column)) return false;
    *value = sqlite3_column_double(t.statement, column);
    return true;
}

bool column_get_text_on(Target t, int column, char* text, std::uint64_t size) {
    // Size 0 is refused here because size - 1 below would wrap to a huge limit.
    if (text == nullptr || size == 0 || !has_column(t, column)) return false;
    const unsigned char* value = sqlite3_column_text(t.statement, column);
    // SQL NULL ends here as false and leaves the buffer unchanged, while an empty string succeeds
    // and writes only the zero.
    if (value == nullptr) return false;
    // Asked after sqlite3_column_text, which may convert the value: the count then belongs to the
    // UTF-8 form. With size 4, "hello" has 5 bytes, min(5, 3) copies "hel" and text[3] gets the
    // zero.
    const auto bytes = static_cast<std::uint64_t>(sqlite3_column_bytes(t.statement, column));
    const std::uint64_t length = std::min(bytes, size - 1);
    std::memcpy(text, value, length);
    text[length] = '\0';
    return true;
}

// Hands out SQLite's own memory, not a copy: the pointer holds until the statement is stepped,
// reset or finalized, or the column is converted. NULL and zero-length values still answer true,
// with a null pointer and size 0. Either output may be omitted.
bool column_get_blob_on(Target t, int column, unsigned char** data, std::uint64_t* size) {
    if (!has_column(t, column)) return false;
    const void* bytes = sqlite3_column_blob(t.statement, column);
    if (size != nullptr) *size = static_cast<std::uint64_t>(sqlite3_column_bytes(t.statement, column));
    if (data != nullptr) *data = static_cast<unsigned char*>(const_cast<void*>(bytes));
    return true;
}

// Known as soon as the statement is prepared, unlike has_column, which needs a row; it is 0 for
// statements that return no data.
int get_column_count_on(Target t) {
    return t ? sqlite3_column_count(t.statement) : 0;
}

bool get_column_name_on(Target t, int column, char* name) {
    if (!t || name == nullptr || column < 0 || column >= sqlite3_column_count(t.statement)) return false;
    const char* text = sqlite3_column_name(t.statement, column);
    if (text == nullptr) return false;
    copy_text(name, text, NAME_CHARS);
    return true;
}

// SQLite's type codes run from 1 to 5, with NULL as 5, so 0 unmistakably means that there was no
// value to look at.
int get_column_type_on(Target t, int column) {
    return has_column(t, column) ? sqlite3_column_type(t.statement, column) : 0;
}

} // namespace

// --- databases -------------------------------------------------------------------

int open_v1(const char* filename, int* id) {
    return open_with(filename, id, [&](sqlite3** c) { return sqlite3_open(filename, c); });
}

int open_v2(const char* filename, int* id, int flags) {
    // The null last argument selects SQLite's default VFS.
    return open_with(filename, id, [&](sqlite3** c) { return sqlite3_open_v2(filename, c, flags, nullptr); });
}

int close(int db) {
    auto it =
        std::find_if(g_databases.begin(), g_databases.end(), [&](const auto& e) { return e->id == db; });
    return it != g_databases.end() ? close_entry(it) : REFUSED;
}

int exec(int db, const char* sql) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr || sql == nullptr) return REFUSED;
    char* message = nullptr;
    // Runs every statement in the text, unlike the prepare calls, and stops at the first error;
    // rows reach the log through the callback.
    const int result = sqlite3_exec(entry->connection, sql, sqlite_exec_log_callback, nullptr, &message);
    if (result == SQLITE_OK) return result;
    if (message != nullptr)
        LogMgr::get().tracef("%s SQL error: %s", TAG, message);
    else
        LogMgr::get().tracef("%s SQL unknown", TAG);
    // The message was allocated by SQLite and must go back to its allocator; a null message is
    // accepted.
    sqlite3_free(message);
    return result;
}

int sqlite_exec_log_callback(void*, int columns, char** values, char** names) {
    for (int i = 0; i < columns; ++i) {
        const char* name = names != nullptr && names[i] != nullptr ? names[i] : "NULL";
        const char* value = values != nullptr && values[i] != nullptr ? values[i] : "NULL";
        LogMgr::get().tracef("%s = %s", name, value);
    }
    // Any other value would make sqlite3_exec stop and report SQLITE_ABORT.
    return 0;
}

// An unknown id answers 0, the same number as SQLITE_OK.
int get_errcode(int db) {
    SqliteDatabaseEntry* entry = find_connected(db);
    return entry ? sqlite3_errcode(entry->connection) : 0;
}

int get_extended_errcode(int db) {
    SqliteDatabaseEntry* entry = find_connected(db);
    return entry ? sqlite3_extended_errcode(entry->connection) : 0;
}

// The text belongs to the connection and may be overwritten by its next SQLite call, so it has to
// be used or copied before that.
const char* get_errmsg(int db) {
    SqliteDatabaseEntry* entry = find_connected(db);
    return entry ? sqlite3_errmsg(entry->connection) : nullptr;
}

const char* get_errstr(int code) {
    return sqlite3_errstr(code);
}

int enable_extended_result_codes(int db, int onoff) {
    SqliteDatabaseEntry* entry = find_connected(db);
    return entry ? sqlite3_extended_result_codes(entry->connection, onoff) : 0;
}

std::int64_t get_last_insert_rowid(int db) {
    SqliteDatabaseEntry* entry = find_connected(db);
    return entry ? sqlite3_last_insert_rowid(entry->connection) : 0;
}

int get_version(char* text) {
    if (text != nullptr) copy_text(text, sqlite3_libversion(), NAME_CHARS);
    return sqlite3_libversion_number();
}

bool initialize() {
    if (g_initialized) return true;
    LogMgr::get().tracef("%s SQLite3 version %s", TAG, sqlite3_libversion());
    g_initialized = true;
    return true;
}

bool terminate() {
    if (!g_initialized) return true;
    // close_entry erases the front element, which is what moves the loop on; a failing close code
    // does not stop it.
    while (!g_databases.empty())
        close_entry(g_databases.begin());
    g_initialized = false;
    return true;
}

// --- statements ------------------------------------------------------------------

// The non-legacy prepare: a statement of the legacy one fails with
// SQLITE_SCHEMA after any schema change instead of preparing itself again.
int prepare(int db, const char* sql) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr || sql == nullptr) return REFUSED;
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(entry->connection, sql, sql_bytes(sql), &statement, nullptr);
    // Runs on failure too: the statement is then null, so the previous default is dropped and
    // later default calls refuse instead of running the old SQL.
    set_default(*entry, statement);
    return result;
}

int prepare_v2(int db, const char* sql, int* statement_id) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr || sql == nullptr || statement_id == nullptr) return REFUSED;
    sqlite3_stmt* statement = nullptr;
    // The null tail argument discards whatever follows the first statement: of "INSERT ...; DELETE
    // ..." only the INSERT is compiled.
    const int result = sqlite3_prepare_v2(entry->connection, sql, sql_bytes(sql), &statement, nullptr);
    // SQLite leaves the statement null on an error, so there is nothing to finalize and no id is
    // given out.
    if (result != SQLITE_OK) return result;
    auto record = std::make_unique<SqliteStatementEntry>();
    record->id = GenId();
    record->statement = statement;
    *statement_id = record->id;
    entry->statements.push_back(std::move(record));
    return SQLITE_OK;
}

int set_default_statement(int db, int statement_id) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr) return REFUSED;
    auto it = find_listed(*entry, statement_id);
    if (it == entry->statements.end()) return REFUSED;
    // The default now shares the handle with the list, which remains its owner; the id keeps
    // working in the _v2 calls.
    set_default(*entry, (*it)->statement);
    return SQLITE_OK;
}

int finalize(int db) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr) return REFUSED;
    sqlite3_stmt* statement = entry->default_statement;
    entry->default_statement = nullptr;
    // If the default was also listed, its record goes too, otherwise its id would lead to a
    // finalized handle.
    std::erase_if(entry->statements, [&](const auto& s) { return s->statement == statement; });
    // Finalizing null is a harmless no-op that returns SQLITE_OK. Otherwise the code repeats the
    // error of the statement's latest evaluation, if that failed; the statement is gone either
    // way.
    return sqlite3_finalize(statement);
}

int finalize_v2(int db, int statement_id) {
    SqliteDatabaseEntry* entry = find_connected(db);
    if (entry == nullptr) return REFUSED;
    auto it = find_listed(*entry, statement_id);
    if (it == entry->statements.end()) return REFUSED;
    sqlite3_stmt* statement = (*it)->statement;
    // Without this the first-generation calls would keep using the handle finalized below.
    if (entry->default_statement == statement) entry->default_statement = nullptr;
    entry->statements.erase(it);
    return sqlite3_finalize(statement);
}

// The default statement is looked up anew on each call, so a set_default_statement between two
// calls redirects the second one.
int step(int db) {
    return step_on(default_target(db));
}
bool bind_int(int db, int index, int value) {
    return bind_int_on(default_target(db), index, value);
}
bool bind_double(int db, int index, double value) {
    return bind_double_on(default_target(db), index, value);
}
bool bind_text(int db, int index, const char* text) {
    return bind_text_on(default_target(db), index, text);
}
bool bind_blob(int db, int index, unsigned char* data, std::uint64_t size) {
    return bind_blob_on(default_target(db), index, data, size);
}
bool column_get_int(int db, int column, int* value) {
    return column_get_int_on(default_target(db), column, value);
}
bool column_get_double(int db, int column, double* value) {
    return column_get_double_on(default_target(db), column, value);
}
bool column_get_text(int db, int column, char* text, std::uint64_t size) {
    return column_get_text_on(default_target(db), column, text, size);
}
bool column_get_blob(int db, int column, unsigned char** data, std::uint64_t* size) {
    return column_get_blob_on(default_target(db), column, data, size);
}
int get_column_count(int db) {
    return get_column_count_on(default_target(db));
}
bool get_column_name(int db, int column, char* name) {
    return get_column_name_on(default_target(db), column, name);
}
int get_column_type(int db, int column) {
    return get_column_type_on(default_target(db), column);
}

// These calls name their statement and neither read nor change the default. A statement id is
// searched only in the given database, so pairing it with another database's id is refused.
int step_v2(int db, int s) {
    return step_on(listed_target(db, s));
}
bool bind_int_v2(int db, int s, int index, int value) {
    return bind_int_on(listed_target(db, s), index, value);
}
bool bind_double_v2(int db, int s, int index, double value) {
    return bind_double_on(listed_target(db, s), index, value);
}
bool bind_text_v2(int db, int s, int index, const char* text) {
    return bind_text_on(listed_target(db, s), index, text);
}
bool bind_blob_v2(int db, int s, int index, unsigned char* data, std::uint64_t size) {
    return bind_blob_on(listed_target(db, s), index, data, size);
}
bool column_get_int_v2(int db, int s, int column, int* value) {
    return column_get_int_on(listed_target(db, s), column, value);
}
bool column_get_double_v2(int db, int s, int column, double* value) {
    return column_get_double_on(listed_target(db, s), column, value);
}
bool column_get_text_v2(int db, int s, int column, char* text, std::uint64_t size) {
    return column_get_text_on(listed_target(db, s), column, text, size);
}
bool column_get_blob_v2(int db, int s, int column, unsigned char** data, std::uint64_t* size) {
    return column_get_blob_on(listed_target(db, s), column, data, size);
}
int get_column_count_v2(int db, int s) {
    return get_column_count_on(listed_target(db, s));
}
bool get_column_name_v2(int db, int s, int column, char* name) {
    return get_column_name_on(listed_target(db, s), column, name);
}
int get_column_type_v2(int db, int s, int column) {
    return get_column_type_on(listed_target(db, s), column);
}

// --- blobs -----------------------------------------------------------------------

unsigned char* alloc_blob(int db, std::uint64_t size) {
    SqliteDatabaseEntry* entry = find_database(db);
    if (entry == nullptr) return nullptr;
    SqliteBlob blob;
    // Reports exhausted memory as null instead of throwing. Size 0 yields a non-null pointer that
    // blob_holding never matches, so binds from it are copied.
    blob.bytes.reset(new (std::nothrow) unsigned char[size]);
    if (blob.bytes == nullptr) return nullptr;
    blob.size = size;
    entry->blobs.push_back(std::move(blob));
    // Growth of the vector moves only the owning pointers, not the arrays, so addresses handed out
    // earlier stay valid.
    return entry->blobs.back().bytes.get();
}

// Statements may still point into the blobs without a copy: their bindings
// go first, so a later step reads NULLs instead of freed memory.
void free_all_blobs(int db) {
    SqliteDatabaseEntry* entry = find_database(db);
    if (entry == nullptr || entry->blobs.empty()) return;
    // The default is handled separately because it may not be listed; clearing it twice when it is
    // does no harm.
    if (entry->default_statement != nullptr) sqlite3_clear_bindings(entry->default_statement);
    for (const auto& s : entry->statements)
        sqlite3_clear_bindings(s->statement);
    // Frees all of the database's buffers at once, so every pointer that alloc_blob returned for
    // it is dead from here on.
    entry->blobs.clear();
}

} // namespace qvk::sqlite3db
