// The database wrapper on real SQLite files; Python's sqlite3 module is the
// outside reader and writer of the same files.
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "qvk/core/kernel.h"
#include "qvk/services/sqlite3db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace qvk {
namespace {

namespace db = sqlite3db;
using test::LogCapture;

// The shell gets the script in single quotes, so the script itself must not contain any and uses
// double quotes for its strings. Errors are merged into the output so that a Python traceback
// shows up in the failure message.
std::string run_python(const std::string& script) {
    const std::string command = "python3 -c '" + script + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // Python exits with a non-zero status on an uncaught exception, so a broken script fails the
    // calling test even when the caller ignores the output.
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// Each test gets its own folder and a fresh database file with one empty table, so row counts and
// rowids always start from nothing.
class Sqlite3Db : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::make_temp_dir("sqlite3db");
        path_ = (dir_ / "test.db").string();
        ASSERT_EQ(db::open_v1(path_.c_str(), &id_), SQLITE_OK);
        ASSERT_EQ(db::exec(id_, "CREATE TABLE t(i INTEGER, d REAL, s TEXT, b BLOB)"), SQLITE_OK);
    }
    // Some tests close the database themselves. Closing it again only answers 1, so the result is
    // ignored here. Closing comes before the folder is deleted.
    void TearDown() override {
        db::close(id_);
        std::filesystem::remove_all(dir_);
    }
    // This prepares into the connection's default statement and so replaces whatever a test had
    // there. A failed ASSERT leaves only this helper, and the test that called it goes on.
    void insert(int i, const char* s) {
        ASSERT_EQ(db::prepare(id_, "INSERT INTO t(i, s) VALUES(?, ?)"), SQLITE_OK);
        ASSERT_TRUE(db::bind_int(id_, 1, i));
        ASSERT_TRUE(db::bind_text(id_, 2, s));
        ASSERT_EQ(db::step(id_), SQLITE_DONE);
    }

    std::filesystem::path dir_;
    std::string path_;
    int id_ = 0;
};

// --- files shared with another SQLite user ---

TEST_F(Sqlite3Db, RowsWrittenThroughTheWrapperArePythonsToRead) {
    ASSERT_EQ(db::exec(id_, "BEGIN"), SQLITE_OK);
    ASSERT_EQ(db::prepare(id_, "INSERT INTO t VALUES(?, ?, ?, ?)"), SQLITE_OK);
    // The zero at the front and the 255 at the end show that the blob goes by its length and is
    // not cut like text. Python must read it as 000102FF.
    unsigned char bytes[] = {0, 1, 2, 255};
    EXPECT_TRUE(db::bind_int(id_, 1, -7));
    EXPECT_TRUE(db::bind_double(id_, 2, 2.5));
    EXPECT_TRUE(db::bind_text(id_, 3, "it's \"quoted\""));
    EXPECT_TRUE(db::bind_blob(id_, 4, bytes, sizeof bytes));
    EXPECT_EQ(db::step(id_), SQLITE_DONE);
    EXPECT_EQ(db::get_last_insert_rowid(id_), 1);
    // Another connection cannot see the row until the transaction is committed, so this has to
    // come before Python opens the file.
    ASSERT_EQ(db::exec(id_, "COMMIT"), SQLITE_OK);
    // The expected text is Python's own notation for the row. Since the string contains both kinds
    // of quotes, Python wraps it in single quotes and escapes the apostrophe.
    EXPECT_EQ(run_python("import sqlite3; c = sqlite3.connect(\"" + path_ +
                         "\"); print(c.execute(\"SELECT i, d, s, hex(b) FROM t\").fetchall())"),
              "[(-7, 2.5, 'it\\'s \"quoted\"', '000102FF')]\n");
}

TEST(Sqlite3DbFiles, RowsWrittenByPythonAreTheWrappersToRead) {
    const auto dir = test::make_temp_dir("sqlite3db_python");
    const std::string path = (dir / "python.db").string();
    // The second row is all NULLs, to test reading columns that have no value. Without the commit,
    // Python would drop both rows on exit.
    run_python("import sqlite3; c = sqlite3.connect(\"" + path +
               "\"); c.execute(\"CREATE TABLE p(n INTEGER, name TEXT, v REAL, raw BLOB)\"); "
               "c.execute(\"INSERT INTO p VALUES(?, ?, ?, ?)\", (42, \"forty-two\", 0.25, "
               "bytes.fromhex(\"DEADBEEF\"))); "
               "c.execute(\"INSERT INTO p VALUES(NULL, NULL, NULL, NULL)\"); c.commit()");
    int id = 0;
    ASSERT_EQ(db::open_v2(path.c_str(), &id, SQLITE_OPEN_READONLY), SQLITE_OK);
    int statement = 0;
    // Ordering by rowid fixes which row comes first, as SQL promises no order otherwise.
    ASSERT_EQ(db::prepare_v2(id, "SELECT n, name, v, raw FROM p ORDER BY rowid", &statement), SQLITE_OK);
    ASSERT_EQ(db::step_v2(id, statement), SQLITE_ROW);
    int n = 0;
    double v = 0;
    char name[32] = {};
    unsigned char* raw = nullptr;
    std::uint64_t raw_size = 0;
    EXPECT_TRUE(db::column_get_int_v2(id, statement, 0, &n));
    EXPECT_TRUE(db::column_get_text_v2(id, statement, 1, name, sizeof name));
    EXPECT_TRUE(db::column_get_double_v2(id, statement, 2, &v));
    EXPECT_TRUE(db::column_get_blob_v2(id, statement, 3, &raw, &raw_size));
    EXPECT_EQ(n, 42);
    EXPECT_STREQ(name, "forty-two");
    // 0.25 is exact in binary, so comparing for equality is fine here.
    EXPECT_EQ(v, 0.25);
    ASSERT_EQ(raw_size, 4u);
    EXPECT_EQ(std::memcmp(raw, "\xDE\xAD\xBE\xEF", 4), 0);
    EXPECT_EQ(db::get_column_type_v2(id, statement, 3), SQLITE_BLOB);
    EXPECT_EQ(db::step_v2(id, statement), SQLITE_ROW);
    // The marker shows that a NULL column answers false and leaves the caller's buffer untouched,
    // so a script has to check the result before using the text.
    std::strcpy(name, "kept");
    EXPECT_FALSE(db::column_get_text_v2(id, statement, 1, name, sizeof name)); // NULL
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(db::get_column_type_v2(id, statement, 1), SQLITE_NULL);
    EXPECT_EQ(db::step_v2(id, statement), SQLITE_DONE);
    EXPECT_EQ(db::close(id), SQLITE_OK);
    std::filesystem::remove_all(dir);
}

// --- versions and the initialised state ---

TEST(Sqlite3DbVersion, ReportsTheLinkedLibrary) {
    char text[128];
    // Without a terminating zero from get_version, the x bytes would run on and the comparison
    // would fail.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(db::get_version(text), sqlite3_libversion_number());
    EXPECT_STREQ(text, sqlite3_libversion());
    // The text is optional: null is accepted and the version number still comes back.
    EXPECT_EQ(db::get_version(nullptr), sqlite3_libversion_number());
}

TEST(Sqlite3DbVersion, InitializeLogsOnceAndTerminateClosesEverything) {
    LogCapture log;
    EXPECT_TRUE(db::initialize());
    // Initialising again succeeds but prints nothing, so the version line marks a change of state
    // and not a call. After terminate the line is due again, which is why the later count is 2.
    EXPECT_TRUE(db::initialize());
    EXPECT_EQ(log.count(std::string("[SQLite3] SQLite3 version ") + sqlite3_libversion()), 1);
    int a = 0;
    int b = 0;
    ASSERT_EQ(db::open_v1(":memory:", &a), SQLITE_OK);
    ASSERT_EQ(db::open_v1(":memory:", &b), SQLITE_OK);
    EXPECT_NE(a, b);
    // SQLite's plain close answers SQLITE_BUSY while a statement is unfinished, so terminate has
    // to deal with this one before the connection can go.
    EXPECT_EQ(db::prepare(a, "SELECT 1"), SQLITE_OK); // left open on purpose
    EXPECT_TRUE(db::terminate());
    // 1 is the wrapper's answer for an id it doesn't list, so both databases are gone.
    EXPECT_EQ(db::close(a), 1);
    EXPECT_EQ(db::close(b), 1);
    EXPECT_TRUE(db::terminate());
    EXPECT_TRUE(db::initialize());
    EXPECT_EQ(log.count(std::string("[SQLite3] SQLite3 version ") + sqlite3_libversion()), 2);
    // This leaves the shared state uninitialised, so that a later start prints its version line
    // again.
    EXPECT_TRUE(db::terminate());
}

TEST(Sqlite3DbVersion, KernelStartAndStopBracketTheDatabases) {
    LogCapture log;
    Kernel& kernel = Kernel::get();
    ASSERT_TRUE(kernel.start());
    const std::string version_line = std::string("[SQLite3] SQLite3 version ") + sqlite3_libversion();
    EXPECT_EQ(log.count(version_line), 1);
    int id = 0;
    ASSERT_EQ(db::open_v1(":memory:", &id), SQLITE_OK);
    ASSERT_TRUE(kernel.stop());
    // The database was opened while the kernel was running, and its id is no longer listed after
    // the stop.
    EXPECT_EQ(db::close(id), 1); // closed by the kernel's stop
}

TEST(Sqlite3DbOpen, FailuresAreLoggedAndListNothing) {
    LogCapture log;
    // A recognisable starting value shows that a failed open doesn't write to the id.
    int id = 12345;
    const char* missing = "/nonexistent-folder/none.db";
    EXPECT_EQ(db::open_v2(missing, &id, SQLITE_OPEN_READONLY), SQLITE_CANTOPEN);
    EXPECT_EQ(id, 12345);
    EXPECT_EQ(log.count(std::string("[SQLite3] unable to open the database ") + missing), 1);
    EXPECT_TRUE(log.contains_prefix("[SQLite3] error: "));
    // Missing arguments are refused by the wrapper with 1, the same number as SQLITE_ERROR.
    EXPECT_EQ(db::open_v1(nullptr, &id), 1);
    EXPECT_EQ(db::open_v1(":memory:", nullptr), 1);
}

// --- statements ---

TEST_F(Sqlite3Db, ReplacedDefaultStatementsAreFinalizedSoCloseSucceeds) {
    insert(1, "one");
    insert(2, "two"); // replaces the first default statement
    ASSERT_EQ(db::prepare(id_, "SELECT i FROM t"), SQLITE_OK);
    ASSERT_EQ(db::step(id_), SQLITE_ROW); // a running statement, also replaced
    int listed = 0;
    ASSERT_EQ(db::prepare_v2(id_, "SELECT s FROM t", &listed), SQLITE_OK);
    // Making a listed statement the default also replaces the SELECT that was stepped to a row but
    // never finished.
    ASSERT_EQ(db::set_default_statement(id_, listed), SQLITE_OK);
    // With sqlite3_close, a single statement left unfinalized would give SQLITE_BUSY here. This is
    // how a forgotten replacement would show.
    EXPECT_EQ(db::close(id_), SQLITE_OK);
    EXPECT_EQ(db::close(id_), 1);
}

TEST_F(Sqlite3Db, DefaultAndListedStatementsAreKeptApart) {
    insert(5, "five");
    ASSERT_EQ(db::prepare(id_, "SELECT i FROM t"), SQLITE_OK);
    int second = 0;
    // Preparing into the list must not disturb the default statement, so the step and the column
    // type below still belong to the first SELECT, whose column is an integer where the second's
    // is text.
    ASSERT_EQ(db::prepare_v2(id_, "SELECT s FROM t", &second), SQLITE_OK);
    char text[16] = {};
    ASSERT_EQ(db::step(id_), SQLITE_ROW);
    EXPECT_EQ(db::get_column_type(id_, 0), SQLITE_INTEGER); // still the first
    ASSERT_EQ(db::set_default_statement(id_, second), SQLITE_OK);
    ASSERT_EQ(db::step(id_), SQLITE_ROW);
    EXPECT_TRUE(db::column_get_text(id_, 0, text, sizeof text));
    EXPECT_STREQ(text, "five");
    char name[128] = {};
    EXPECT_TRUE(db::get_column_name(id_, 0, name));
    EXPECT_STREQ(name, "s");
    // The default and the listed statement are now the same one. Finalizing it as the default must
    // also retire its id, otherwise finalize_v2 would release it a second time. The three refusals
    // after this confirm that.
    EXPECT_EQ(db::finalize(id_), SQLITE_OK); // the listed default leaves the list
    EXPECT_EQ(db::finalize_v2(id_, second), 1);
    EXPECT_EQ(db::step(id_), 1);
    EXPECT_EQ(db::set_default_statement(id_, second), 1);
}

TEST_F(Sqlite3Db, RefusalsForUnknownIdsMissingStatementsAndRows) {
    // An offset this large stays clear of the ids in use, and it serves as an unknown statement id
    // as well.
    const int unknown = id_ + 100000;
    int value = 0;
    double real = 0;
    char text[8] = {};
    unsigned char* data = nullptr;
    std::uint64_t size = 0;
    int statement = 0;
    // The fixture created its table with exec, which sets no default statement.
    EXPECT_EQ(db::step(id_), 1); // no default statement yet
    EXPECT_EQ(db::step(unknown), 1);
    EXPECT_EQ(db::close(unknown), 1);
    EXPECT_EQ(db::exec(unknown, "SELECT 1"), 1);
    EXPECT_EQ(db::exec(id_, nullptr), 1);
    EXPECT_EQ(db::prepare(id_, nullptr), 1);
    EXPECT_EQ(db::prepare_v2(unknown, "SELECT 1", &statement), 1);
    EXPECT_EQ(db::finalize(unknown), 1);
    EXPECT_EQ(db::finalize_v2(id_, unknown), 1);
    EXPECT_EQ(db::step_v2(id_, unknown), 1);
    // The getters have no status to return, so an unknown id gives a neutral value: 0 for numbers
    // and null for pointers.
    EXPECT_EQ(db::get_errcode(unknown), 0);
    EXPECT_EQ(db::get_errmsg(unknown), nullptr);
    EXPECT_EQ(db::get_last_insert_rowid(unknown), 0);
    EXPECT_EQ(db::alloc_blob(unknown, 4), nullptr);
    EXPECT_FALSE(db::bind_int(id_, 1, 1));
    EXPECT_FALSE(db::bind_text_v2(id_, unknown, 1, "x"));

    insert(3, "three");
    ASSERT_EQ(db::prepare(id_, "SELECT i, s FROM t"), SQLITE_OK);
    // Before the first step and after the last there is no row to read.
    EXPECT_FALSE(db::column_get_int(id_, 0, &value));
    // 0 is none of SQLite's column types, which run from 1 to 5, so it can stand for no row.
    EXPECT_EQ(db::get_column_type(id_, 0), 0);
    // The column count comes from the prepared statement and not from a row, so it is already
    // known before the first step.
    EXPECT_EQ(db::get_column_count(id_), 2);
    ASSERT_EQ(db::step(id_), SQLITE_ROW);
    EXPECT_TRUE(db::column_get_int(id_, 0, &value));
    EXPECT_EQ(value, 3);
    // Columns count from 0, so with two of them index 2 is the first one past the end.
    EXPECT_FALSE(db::column_get_int(id_, 2, &value));
    EXPECT_FALSE(db::column_get_int(id_, -1, &value));
    EXPECT_FALSE(db::column_get_double(id_, 2, &real));
    EXPECT_FALSE(db::column_get_text(id_, 2, text, sizeof text));
    EXPECT_FALSE(db::column_get_blob(id_, 2, &data, &size));
    EXPECT_FALSE(db::column_get_int(id_, 0, nullptr));
    // A size of 0 leaves no room even for the terminating zero, so the call is refused and nothing
    // is written.
    EXPECT_FALSE(db::column_get_text(id_, 1, text, 0));
    char name[128];
    EXPECT_FALSE(db::get_column_name(id_, 2, name));
    EXPECT_EQ(db::step(id_), SQLITE_DONE);
    EXPECT_FALSE(db::column_get_int(id_, 0, &value));
}

TEST_F(Sqlite3Db, BindErrorsAnswerFalse) {
    ASSERT_EQ(db::prepare(id_, "INSERT INTO t(i) VALUES(?)"), SQLITE_OK);
    unsigned char byte = 1;
    // Unlike columns, parameters count from 1. With a single placeholder, 0 and 2 are the nearest
    // wrong indexes on either side.
    for (int index : {0, 2, -1}) {
        EXPECT_FALSE(db::bind_int(id_, index, 1)) << index;
        EXPECT_FALSE(db::bind_double(id_, index, 1.0)) << index;
        EXPECT_FALSE(db::bind_text(id_, index, "x")) << index;
        EXPECT_FALSE(db::bind_blob(id_, index, &byte, 1)) << index;
    }
    // The index is valid here. Null text is an error and not a way to store NULL.
    EXPECT_FALSE(db::bind_text(id_, 1, nullptr));
    EXPECT_TRUE(db::bind_int(id_, 1, 1));
}

TEST_F(Sqlite3Db, TextIsCutToTheBufferWithATerminatingZero) {
    insert(1, "abcdefgh");
    ASSERT_EQ(db::prepare(id_, "SELECT s FROM t"), SQLITE_OK);
    ASSERT_EQ(db::step(id_), SQLITE_ROW);
    // Six bytes hold five characters and the zero, so "abcdefgh" comes back as "abcde". Cutting
    // still counts as success, so the caller gets no sign that text was lost.
    char text[6];
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(db::column_get_text(id_, 0, text, sizeof text));
    EXPECT_STREQ(text, "abcde");
}

TEST_F(Sqlite3Db, TemporaryTextsAreCopiedAtBinding) {
    ASSERT_EQ(db::prepare(id_, "INSERT INTO t(i, s) VALUES(1, ?)"), SQLITE_OK);
    {
        std::string temporary(40, 'a');
        ASSERT_TRUE(db::bind_text(id_, 1, temporary.c_str()));
        // The new text has the same length, so it overwrites the same memory, and the string is
        // destroyed before the step. Had only the address been bound, the row would hold b's or
        // read freed memory.
        temporary.assign(40, 'b'); // the script reuses its buffer before the step
    }
    ASSERT_EQ(db::step(id_), SQLITE_DONE);
    ASSERT_EQ(db::prepare(id_, "SELECT s FROM t"), SQLITE_OK);
    ASSERT_EQ(db::step(id_), SQLITE_ROW);
    char text[64] = {};
    EXPECT_TRUE(db::column_get_text(id_, 0, text, sizeof text));
    EXPECT_EQ(std::string(text), std::string(40, 'a'));
}

TEST_F(Sqlite3Db, BlobBuffersAreBoundInPlaceAndUnboundWhenFreed) {
    unsigned char* blob = db::alloc_blob(id_, 6);
    ASSERT_NE(blob, nullptr);
    // Five bytes copy the word and its zero, so the same buffer can serve as text of length 4 and
    // as a blob of all 6 bytes.
    std::memcpy(blob, "blob", 5);
    ASSERT_EQ(db::prepare(id_, "INSERT INTO t(i, s, b) VALUES(1, ?, ?)"), SQLITE_OK);
    ASSERT_TRUE(db::bind_text(id_, 1, reinterpret_cast<char*>(blob)));
    ASSERT_TRUE(db::bind_blob(id_, 2, blob, 6));
    ASSERT_EQ(db::step(id_), SQLITE_DONE);
    // Freed blobs take their bindings with them: the next run stores NULLs
    // instead of reading freed memory.
    db::free_all_blobs(id_);
    // SQLite keeps bindings from one run to the next, so running the statement again would use the
    // freed addresses if they were still bound.
    ASSERT_EQ(db::step(id_), SQLITE_DONE);
    const char* counts[] = {"SELECT count(*) FROM t WHERE s = 'blob' AND length(b) = 6",
                            "SELECT count(*) FROM t WHERE s IS NULL AND b IS NULL"};
    // One query matches only the row from before the blobs were freed and the other only the row
    // from after, so each must count exactly 1.
    for (const char* sql : counts) {
        int statement = 0;
        ASSERT_EQ(db::prepare_v2(id_, sql, &statement), SQLITE_OK);
        ASSERT_EQ(db::step_v2(id_, statement), SQLITE_ROW);
        int count = 0;
        EXPECT_TRUE(db::column_get_int_v2(id_, statement, 0, &count));
        EXPECT_EQ(count, 1) << sql;
    }
}

TEST_F(Sqlite3Db, StatementsSurviveASchemaChange) {
    insert(1, "one");
    ASSERT_EQ(db::prepare(id_, "SELECT i FROM t"), SQLITE_OK);
    // The new index changes the schema after the SELECT was compiled. Statements from SQLite's
    // older sqlite3_prepare fail with SQLITE_SCHEMA in this case, while those from
    // sqlite3_prepare_v2 are compiled again during the step.
    ASSERT_EQ(db::exec(id_, "CREATE INDEX t_i ON t(i)"), SQLITE_OK);
    EXPECT_EQ(db::step(id_), SQLITE_ROW);
}

TEST_F(Sqlite3Db, ExecLogsEveryColumnOfEveryRowAndItsErrors) {
    LogCapture log;
    EXPECT_EQ(db::exec(id_, "SELECT 1 AS a, NULL AS b"), SQLITE_OK);
    // One row with two columns gives two lines, one for each column, and a NULL value is printed
    // as the word NULL.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "a = 1");
    EXPECT_EQ(log.lines()[1], "b = NULL");
    log.clear();
    EXPECT_EQ(db::exec(id_, "SELECT * FROM missing"), SQLITE_ERROR);
    EXPECT_EQ(log.count("[SQLite3] SQL error: no such table: missing"), 1);
    // The failed exec's error stays readable through the connection afterwards, and the message is
    // the same text that was logged after its prefix.
    EXPECT_EQ(db::get_errcode(id_), SQLITE_ERROR);
    EXPECT_STREQ(db::get_errmsg(id_), "no such table: missing");
    EXPECT_STREQ(db::get_errstr(SQLITE_BUSY), sqlite3_errstr(SQLITE_BUSY));
}

} // namespace
} // namespace qvk
