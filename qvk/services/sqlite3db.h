#pragma once
// SQLite databases for the host's scripts, addressed by integer ids instead
// of pointers. Each database has a default statement (the first-generation
// calls act on it), a list of further statements with ids of their own (the
// _v2 calls) and a list of byte buffers it owns ("blobs").
//
// Int results are SQLite's codes; the wrapper's own refusal (unknown id,
// missing argument, no statement, no row) is 1. Bool results are false,
// counts and types 0, texts and buffers null for a refusal. Values reach SQL
// only through the bind calls; exec and prepare run the host's own SQL text.
#include "qvk/api.h"

#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvk {

struct SqliteStatementEntry {
    int id = 0;
    sqlite3_stmt* statement = nullptr;
};

struct SqliteBlob {
    std::unique_ptr<unsigned char[]> bytes;
    std::uint64_t size = 0;
};

struct SqliteDatabaseEntry {
    int id = 0;
    sqlite3* connection = nullptr;
    sqlite3_stmt* default_statement = nullptr;
    std::vector<std::unique_ptr<SqliteStatementEntry>> statements;
    std::vector<SqliteBlob> blobs;
};

namespace sqlite3db {

// --- databases ---
QVK_API int open_v1(const char* filename, int* id);
QVK_API int open_v2(const char* filename, int* id, int flags);
QVK_API int close(int db);
QVK_API int exec(int db, const char* sql);
QVK_API int get_errcode(int db);
QVK_API int get_extended_errcode(int db);
QVK_API const char* get_errmsg(int db);
QVK_API const char* get_errstr(int code);
QVK_API int enable_extended_result_codes(int db, int onoff);
QVK_API std::int64_t get_last_insert_rowid(int db);
// Copies the linked library's version text (at most 127 characters) when
// given a buffer; answers its version number.
QVK_API int get_version(char* text);
QVK_API bool initialize();
QVK_API bool terminate();
// The row callback of exec: one log line per column.
QVK_API int sqlite_exec_log_callback(void* user, int columns, char** values, char** names);

// --- statements ---
QVK_API int prepare(int db, const char* sql);
QVK_API int prepare_v2(int db, const char* sql, int* statement_id);
QVK_API int set_default_statement(int db, int statement_id);
QVK_API int finalize(int db);
QVK_API int finalize_v2(int db, int statement_id);

// Parameters count from 1, columns from 0. Texts and buffers are copied by
// SQLite unless they lie inside one of the database's blobs, which live
// until free_all_blobs or close.
QVK_API int step(int db);
QVK_API bool bind_int(int db, int index, int value);
QVK_API bool bind_double(int db, int index, double value);
QVK_API bool bind_text(int db, int index, const char* text);
QVK_API bool bind_blob(int db, int index, unsigned char* data, std::uint64_t size);
// Column values need a row from the last step and a column inside it.
QVK_API bool column_get_int(int db, int column, int* value);
QVK_API bool column_get_double(int db, int column, double* value);
// At most size - 1 characters and a terminating zero.
QVK_API bool column_get_text(int db, int column, char* text, std::uint64_t size);
QVK_API bool column_get_blob(int db, int column, unsigned char** data, std::uint64_t* size);
QVK_API int get_column_count(int db);
// At most 127 characters and a terminating zero: the buffer holds 128.
QVK_API bool get_column_name(int db, int column, char* name);
QVK_API int get_column_type(int db, int column);

QVK_API int step_v2(int db, int statement_id);
QVK_API bool bind_int_v2(int db, int statement_id, int index, int value);
QVK_API bool bind_double_v2(int db, int statement_id, int index, double value);
QVK_API bool bind_text_v2(int db, int statement_id, int index, const char* text);
QVK_API bool bind_blob_v2(int db, int statement_id, int index, unsigned char* data, std::uint64_t size);
QVK_API bool column_get_int_v2(int db, int statement_id, int column, int* value);
QVK_API bool column_get_double_v2(int db, int statement_id, int column, double* value);
QVK_API bool column_get_text_v2(int db, int statement_id, int column, char* text, std::uint64_t size);
QVK_API bool column_get_blob_v2(int db, int statement_id, int column, unsigned char** data,
                                std::uint64_t* size);
QVK_API int get_column_count_v2(int db, int statement_id);
QVK_API bool get_column_name_v2(int db, int statement_id, int column, char* name);
QVK_API int get_column_type_v2(int db, int statement_id, int column);

// --- blobs ---
// Not cleared; null for an unknown id.
QVK_API unsigned char* alloc_blob(int db, std::uint64_t size);
QVK_API void free_all_blobs(int db);

} // namespace sqlite3db
} // namespace qvk
