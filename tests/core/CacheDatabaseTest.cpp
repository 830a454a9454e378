/*
 * Runs the cache database on real files and checks it from both sides: through its own functions
 * and through the sqlite3 tool as a second process. A sync replaces a project's list of cache
 * files, and a lookup asks whether some project still lists a file of that path and size. The
 * later tests lock, damage or replace the database file and expect an error code, with the earlier
 * content intact. The last ones cover the statement, blob and view layers underneath.
 */
#include "core/database/CacheDatabase.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/Log.h"
#include "core/database/TinyView.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

using Files = std::vector<CacheFileRecord>;

// The note character takes four bytes in UTF-8, which tests the path conversion beyond the shorter
// sequences.
const CacheFileRecord kLeft{L"/cache/left\U0001F3B5.txt", 4000};
const CacheFileRecord kRight{L"/cache/right.txt", 4000};
// Gives the table names on one line and ends with a semicolon, so that further statements can be
// appended.
const std::string kTables = "SELECT group_concat(name, ' ') FROM sqlite_master WHERE type = 'table';";

struct CacheDatabase : testing::Test {
    void SetUp() override { ASSERT_EQ(CreateCacheDatabase(&database, TestPathW("cache.db")), S_OK); }

    /// As another process sees the file.
    static std::string Sql(const std::string& statements) {
        // The statements reach the tool through a file, so quotes in them need no escaping for the
        // shell.
        WriteBytes(TestPathW("query.sql"), statements);
        return RunTool("sqlite3 -batch -list -noheader cache.db < query.sql");
    }

    HRESULT Sync(const Files& files, const std::wstring& project = L"/song") {
        return SyncProjectCacheList(&database, files, project);
    }

    bool Listed(const CacheFileRecord& file) {
        bool listed = false;
        EXPECT_EQ(IsCacheFileInDatabase(&database, file, listed), S_OK);
        return listed;
    }

    CZVTinyDB database;
};

TEST_F(CacheDatabase, ASyncIsVisibleToOthersAtOnceAndAnEmptyOneRemovesIt) {
    const std::wstring project = L"/it's a \"song\"";
    ASSERT_EQ(Sync({kLeft, kRight}, project), S_OK);
    EXPECT_EQ(Sql("SELECT * FROM ProjectSummary;"), "/it's a \"song\"|2\n");
    EXPECT_EQ(Sql("SELECT * FROM CacheSummary;"), Narrow(kLeft.path) + "|4000|3\n/cache/right.txt|4000|4\n");
    // One counter numbers projects and files alike: the project takes 2 and the files 3 and 4,
    // which name their tables. The counter row then holds 4, the last number given out.
    EXPECT_EQ(Sql("SELECT count(*) FROM Project_2; SELECT * FROM Cache_3; SELECT count(*) FROM Cache_4;"),
              "2\n/it's a \"song\"\n1\n");
    EXPECT_EQ(Sql("SELECT * FROM VariableTable;"), "LocalID_Counter|4|1\nVersion|9.0|2\n");
    EXPECT_TRUE(Listed(kLeft));
    EXPECT_TRUE(Listed(kRight));
    // The size is part of the match, so a file that has changed its length does not count as
    // listed.
    EXPECT_FALSE(Listed({kRight.path, 4004}));
    EXPECT_FALSE(Listed({L"FilePath", 4000}));
    EXPECT_FALSE(Listed({L"/cache/RIGHT.txt", 4000}));
    Sql("UPDATE VariableTable SET Value = 10 WHERE id_local = 1;");  // the lookups hold no lock

    ASSERT_EQ(Sync({}, project), S_OK);
    // The single line of output also shows that both summary tables are empty, as their SELECTs
    // add nothing to it.
    EXPECT_EQ(Sql(kTables + "SELECT * FROM CacheSummary; SELECT * FROM ProjectSummary;"),
              "CacheSummary ProjectSummary VariableTable\n");
    EXPECT_EQ(CloseCacheDatabase(&database), S_OK);
    EXPECT_EQ(CloseCacheDatabase(&database), E_FAIL);
}

TEST_F(CacheDatabase, AFileStaysListedWhileAnyProjectUsesIt) {
    ASSERT_EQ(Sync({kLeft, kLeft, kRight}, L"/a"), S_OK);
    ASSERT_EQ(Sync({kRight}, L"/b"), S_OK);
    const std::string before = ReadBytes(TestPathW("cache.db"));
    // The same set in another order and without the duplicate is no change, so the sync must leave
    // the file's bytes as they were.
    ASSERT_EQ(Sync({kRight, kLeft}, L"/a"), S_OK);
    EXPECT_TRUE(ReadBytes(TestPathW("cache.db")) == before);

    ASSERT_EQ(CloseCacheDatabase(&database), S_OK);
    ASSERT_EQ(OpenCacheDatabase(&database, TestPathW("cache.db")), S_OK);
    // Opening the database again while it is open has to succeed and keep it usable.
    ASSERT_EQ(OpenCacheDatabase(&database, TestPathW("cache.db")), S_OK);
    // The first project drops kRight while the second still lists it, so it stays known until the
    // second drops it too.
    ASSERT_EQ(Sync({kLeft}, L"/a"), S_OK);
    EXPECT_TRUE(Listed(kRight));
    ASSERT_EQ(Sync({kLeft}, L"/b"), S_OK);
    EXPECT_FALSE(Listed(kRight));
    EXPECT_TRUE(Listed(kLeft));
}

TEST_F(CacheDatabase, TwoEnginesRecordTheirProjectsInOneFile) {
    const auto save = [](const std::wstring& name) {
        CZVTinyDB own;
        // The long timeout lets each engine wait for the other's lock instead of failing.
        own.SetBusyTimeout(200'000);
        ASSERT_EQ(OpenCacheDatabase(&own, TestPathW("cache.db")), S_OK);
        // The path is the same in each round and only the size changes, so path and size together
        // make a record: two engines with three rounds each give six files and six projects.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(SyncProjectCacheList(&own, Files{{name, i}}, name + std::to_wstring(i)), S_OK);
    };
    std::thread other(save, L"/a");
    save(L"/b");
    other.join();
    EXPECT_EQ(Sql("SELECT count(*) FROM ProjectSummary; SELECT count(*) FROM CacheSummary;"), "6\n6\n");
}

TEST_F(CacheDatabase, ALockedDatabaseFailsUntilItIsFree) {
    // Without a timeout the calls below fail at once rather than wait for `other`, which lives in
    // the same thread and could not let go meanwhile.
    database.SetBusyTimeout(0);
    CZVTinyDB other;
    ASSERT_EQ(other.OpenDatabase(TestPathW("cache.db")), S_OK);
    // An exclusive lock keeps readers out as well, so the lookup fails like the sync.
    ASSERT_EQ(other.WriteSQLCommand("BEGIN EXCLUSIVE"), S_OK);
    bool listed = false;
    EXPECT_EQ(Sync({kLeft}), E_ACCESSDENIED);
    EXPECT_EQ(IsCacheFileInDatabase(&database, kLeft, listed), E_ACCESSDENIED);
    ASSERT_EQ(other.EndTransaction(), S_OK);
    EXPECT_EQ(Sync({kLeft}), S_OK);
    EXPECT_TRUE(Listed(kLeft));
}

TEST_F(CacheDatabase, AFailedSyncKeepsTheEarlierList) {
    ASSERT_EQ(Sync({kLeft}), S_OK);
    // After the first sync the counter is at 3. The next one would give kRight 4 and the third
    // file 5, so the existing Cache_5 stops it when part of its work is done, and that part has to
    // be undone. The second damage takes away the counter itself.
    for (const char* damage : {"CREATE TABLE Cache_5 (x);", "DELETE FROM VariableTable;"}) {
        Sql(damage);
        EXPECT_TRUE(FAILED(Sync({kRight, {L"/third", 4}})));
        EXPECT_TRUE(Listed(kLeft));
        EXPECT_FALSE(Listed(kRight));
    }
}

// A process that dies while it makes the database leaves a file of no bytes, as SQLite rolls the tables back.
TEST_F(CacheDatabase, AFileLeftWithoutTablesGetsThemWhenOpened) {
    ASSERT_EQ(CloseCacheDatabase(&database), S_OK);
    // The database must be closed before its file is emptied, or the open connection would still
    // work on the old content.
    WriteBytes(TestPathW("cache.db"), "");
    ASSERT_EQ(OpenCacheDatabase(&database, TestPathW("cache.db")), S_OK);
    ASSERT_EQ(Sync({kRight}), S_OK);
    EXPECT_TRUE(Listed(kRight));
    EXPECT_EQ(Sql(kTables + "SELECT * FROM VariableTable;"),
              "CacheSummary ProjectSummary VariableTable Project_2 Cache_3\nLocalID_Counter|3|1\nVersion|9.0|2\n");
}

// Another program's database may hold no table either, but a header of its own: it is not one that a death left, and
// it stays as it is.
TEST_F(CacheDatabase, AnotherProgramsDatabaseWithoutTablesIsLeftAlone) {
    ASSERT_EQ(CloseCacheDatabase(&database), S_OK);
    // Setting the version makes SQLite write a header page, so the file has content but no table.
    RunTool("sqlite3 other.db 'PRAGMA user_version = 7;'");
    const std::string before = ReadBytes(TestPathW("other.db"));
    ASSERT_FALSE(before.empty());
    // The result of opening is left open here; what counts is that the sync fails and the bytes
    // stay the same.
    OpenCacheDatabase(&database, TestPathW("other.db"));
    EXPECT_TRUE(FAILED(Sync({kLeft})));
    CloseCacheDatabase(&database);
    EXPECT_TRUE(ReadBytes(TestPathW("other.db")) == before);
}

TEST_F(CacheDatabase, ADamagedFileFailsAndIsLeftAlone) {
    // The cut content begins like a real database, so its header looks right and the damage lies
    // further on, unlike the run of x, which fails at the header.
    const std::string cut = ReadBytes(TestPathW("cache.db")).substr(0, 5000);
    for (const std::string& content : {std::string(8192, 'x'), cut}) {
        SCOPED_TRACE(content.size());
        WriteBytes(TestPathW("bad.db"), content);
        OpenCacheDatabase(&database, TestPathW("bad.db"));
        bool listed = false;
        EXPECT_TRUE(FAILED(Sync({kLeft})));
        EXPECT_TRUE(FAILED(IsCacheFileInDatabase(&database, kLeft, listed)));
        EXPECT_EQ(database.QuickCheck(), E_FAIL);
        CloseCacheDatabase(&database);
        EXPECT_EQ(CreateCacheDatabase(&database, TestPathW("bad.db")), E_FAIL);
        // Closing also after a failed create gives the next round a handle with nothing left open.
        CloseCacheDatabase(&database);
        EXPECT_TRUE(ReadBytes(TestPathW("bad.db")) == content);
    }
    EXPECT_EQ(CreateCacheDatabase(&database, TestPathW("cache.db")), E_FAIL) << "its tables exist";
    EXPECT_EQ(OpenCacheDatabase(&database, TestPathW("none/cache.db")), E_ACCESSDENIED);
    // After the failed open the sync must not fall back to a database that was open before.
    EXPECT_EQ(Sync({kLeft}), E_FAIL);
}

TEST_F(CacheDatabase, StatementsReportTheirKindOfFailure) {
    EXPECT_EQ(database.QuickCheck(), S_OK);
    EXPECT_EQ(database.WriteSQLCommand("NONSENSE"), E_FAIL);
    EXPECT_EQ(database.WriteSQLCommand(""), E_FAIL);
    EXPECT_EQ(database.WriteSQLCommand(static_cast<const wchar_t*>(nullptr)), E_POINTER);
    // The id 1 already belongs to the counter row, so this is a valid statement that breaks a
    // constraint, which has its own code.
    EXPECT_EQ(database.WriteSQLCommand("INSERT INTO VariableTable VALUES (0, 0, 1)"), E_UNEXPECTED);
    // SQLite treats an unbound `?` as NULL, which matches no row, so without this check the
    // statement would seem to succeed.
    EXPECT_EQ(database.WriteSQLCommand(L"DELETE FROM VariableTable WHERE Name = ?", {}), E_FAIL)
        << "a value is missing";
    EXPECT_EQ(Sql("SELECT count(*) FROM VariableTable;"), "2\n");
}

TEST_F(CacheDatabase, LogsEachStatementWithItsFailure) {
    const ScopedEnvironment setting("BREVASCO_DumpMsg", "1");
    StartDebugLog("Brevasco");
    testing::internal::CaptureStderr();
    database.WriteSQLCommand("NONSENSE");
    database.EndTransaction();
    database.EndTransaction();
    // The flag is global and is cleared before the checks, so that later tests do not log.
    g_bDebugLog = false;
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* line :
         {"[CZVTinyDB] Enter WriteSQLCommand - cache\n", "[CZVTinyDB] Error SQL : NONSENSE\n",
          "[CZVTinyDB] SQLITE unknown problems (err = 1)!!", "[CZVTinyDB] Leave WriteSQLCommand - cache\n",
          "[CZVTinyDB] Enter END TRANSACTION - cache\n", "[CZVTinyDB] (SQL) 0000",
          "[CZVTinyDB] Error SQL : END TRANSACTION\n", "[CZVTinyDB] Leave END TRANSACTION - cache\n"})
        EXPECT_THAT(log, testing::HasSubstr(std::string("[Brevasco] ") + line));
}

TEST_F(CacheDatabase, BlobsComeBackWithTheirTypes) {
    // A zero byte, an apostrophe and a byte that is not valid UTF-8 would be cut or changed if the
    // blob passed through text.
    const std::vector<uint8_t> bytes = {0, 39, 255};
    ASSERT_EQ(database.WriteBlobCommand(L"INSERT INTO VariableTable VALUES (NULL, @pa1, 7)", bytes), S_OK);
    std::vector<TinyRow> rows;
    // The table has three rows now, and the last argument limits the result to two: the new row 7,
    // then the version row 2.
    ASSERT_EQ(database.ReadBlobCommand(L"SELECT * FROM VariableTable ORDER BY id_local DESC", rows, 2), S_OK);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows[0][0].value), "");
    EXPECT_EQ(rows[0][1].column, "Value");
    EXPECT_EQ(std::get<std::vector<uint8_t>>(rows[0][1].value), bytes);
    EXPECT_EQ(std::get<int32_t>(rows[0][2].value), 7);
    EXPECT_EQ(std::get<std::string>(rows[1][1].value), "9.0");
}

TEST_F(CacheDatabase, ViewsReadCellsByRowAndExactColumnName) {
    // The expected values fit a view that leaves out the row whose first column is NULL: three
    // rows remain, row 2 is ('b', NULL) and there is no row 3.
    ASSERT_EQ(database.WriteSQLCommand("CREATE TABLE T (K, V); INSERT INTO T VALUES "
                                       "('b', '12ab'), ('a''s', 1.5), (NULL, 3), ('b', NULL)"),
              S_OK);
    CZVTinyView view = database.CreateView();
    uint32_t number = 0, occurrences = 0;
    float real = 0;
    std::wstring text;
    ASSERT_EQ(view.Query(L"SELECT * FROM T"), S_OK);
    EXPECT_TRUE(view.GetRowCount(number) == S_OK && number == 3);
    // Text gives its leading digits, so '12ab' reads as 12. A failed read sets the number to 0
    // instead of leaving the last value.
    EXPECT_TRUE(view.GetInt(0, L"V", number) == S_OK && number == 12);
    EXPECT_TRUE(view.GetInt(2, L"V", number) == E_FAIL && number == 0);
    EXPECT_TRUE(view.GetFloat(1, L"V", real) == S_OK && real == 1.5f);
    // Column names are matched by case here, although SQLite itself ignores it.
    EXPECT_EQ(view.GetString(0, L"v", text), E_FAIL);
    EXPECT_EQ(view.GetString(3, L"V", text), E_FAIL);
    EXPECT_TRUE(view.CountDistinct(L"K", number) == S_OK && number == 2);
    // The distinct values come sorted: b is at index 1 although it is the first in the table.
    EXPECT_TRUE(view.GetDistinctString(1, text, &occurrences) == S_OK && text == L"b" && occurrences == 2);
    ASSERT_EQ(view.Query(L"SELECT * FROM T WHERE 0"), S_OK);
    EXPECT_TRUE(view.GetRowCount(number) == E_FAIL && number == 0);

    CZVTinyViewEx keys = database.CreateViewEx();
    ASSERT_EQ(keys.Select(L"T", L"K", L"ORDER BY K"), S_OK);
    EXPECT_TRUE(keys.GetCount(number) == S_OK && number == 3);
    // The key at index 0 is a's, so the lookup by key has to cope with an apostrophe. The key b
    // occurs twice, and index 1 gives the first of its rows.
    EXPECT_TRUE(keys.GetString(0, L"V", text) == S_OK && text == L"1.5");
    EXPECT_TRUE(keys.GetInt(1, L"V", number) == S_OK && number == 12);
    EXPECT_EQ(keys.GetInt(3, L"V", number), E_FAIL);
}

}  // namespace
}  // namespace brevasco::test
