// Writes the seeds that only the code itself can make (workbook packages and their
// parts, local result database images, query files, archives) into corpus/<harness>/
// of the folder given; run by hand when a format changes:
//   build/fuzz/fuzz/fuzz_seed_maker fuzz/corpus
#include "XlsxSample.h"
#include "xlsx/XlsxFile.h"

#include <cellar/MVFrame.h>
#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVArchive.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVDateTime.h>

#include <sqlite3.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace xlsx;

namespace {

// Set from the command line in main before the first Put.
fs::path g_root;

// Creates the harness folder when needed and replaces a seed of the same name, so the tool can be
// run again over an existing corpus.
void Put(const std::string& harness, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_root / harness);
  std::ofstream(g_root / harness / name, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Bytes(const MVMemory& m) { return std::string(reinterpret_cast<const char*>(m.GetData()), m.GetSize()); }

// The same database in small pages: a seed of a few kilobytes mutates far better than
// one of the half megabyte that large pages make.
bool Shrink(sqlite3* db) {
  char* error = nullptr;
  // The order of the statements matters: SQLite does not change the page size of a database in WAL
  // mode, and in an existing database the new size takes effect only when VACUUM rebuilds the
  // file.
  int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM", nullptr, nullptr, &error);
  if (rc != SQLITE_OK) std::fprintf(stderr, "a seed cannot be made smaller: %s\n", error ? error : "?");
  sqlite3_free(error);
  return rc == SQLITE_OK;
}

void ShrinkFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) Shrink(db);
  // SQLite usually hands out a handle even when opening fails, so it is closed in both cases;
  // closing a null handle does nothing.
  sqlite3_close(db);
}

XlsxData Sample() { return fuzz::SampleWorkbook(); }

// Returns name and content of each member in archive order. The position in this list matters,
// because the part seeds name their member by it. An archive that does not open gives an empty
// list.
std::vector<std::pair<std::string, std::string>> Parts(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> parts;
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    parts.emplace_back(st.name, bytes);
  }
  // The archive was just read, so it is dropped without writing anything back.
  if (za) zip_discard(za);
  return parts;
}

// Builds a package from the parts and returns its bytes. Libzip does not copy the buffers and
// reads them when the archive is closed, so parts must stay unchanged until zip_close returns.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string path = (fs::temp_directory_path() / "lx4-seed.zip").string();
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  for (const auto& [name, bytes] : parts)
    zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8);
  zip_close(za);
  // The file has its content only after zip_close, so it is read here and not earlier.
  std::string out = FileBytes(path);
  fs::remove(path);
  return out;
}

// Changes the first occurrence alone; a text without a match is left as it is.
void Replace(std::string& s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
}

void Workbooks() {
  const std::string path = (fs::temp_directory_path() / "lx4-seed.xlsx").string();
  std::string error;
  XlsxData book = Sample();
  if (!WriteXlsx(path, book, error)) { std::fprintf(stderr, "%s\n", error.c_str()); std::exit(1); }
  // These are the members of the unchanged sample. They are kept in memory because path is written
  // over below, and the bad names at the end start from them again.
  const auto parts = Parts(path);
  Put("fuzz_xlsx", "sample.xlsx", FileBytes(path));
  // The first byte of a part seed is the index of the member it replaces, as the harness reads it:
  // the seed for member 2 is the byte 0x02 followed by that member's content. The indexes fit
  // because the harness builds its package from the same SampleWorkbook.
  for (size_t i = 0; i < parts.size(); ++i)
    Put("fuzz_xlsx_parts", "member-" + std::to_string(i), std::string(1, static_cast<char>(i)) + parts[i].second);

  // A number beyond any date shown in a date format, and a properties sheet whose
  // numbers are beyond 32 bits and whose date cell is a cell of blanks.
  XlsxData beyond = book;
  Format date;
  date.numberFormat = "m/d/yyyy";
  // 1e19 lies outside the signed 64-bit range, which ends near 9.2e18, so a reader that turned the
  // date into an integer without a range check would overflow. The next cell does the same below
  // zero.
  beyond.sheets[0].cells[{4, 1}] = {{ValueType::Date, 1e19, {}}, date};
  beyond.sheets[0].cells[{4, 2}] = {{ValueType::Date, -1e19, {}}, date};
  auto& props = beyond.sheets[1].cells;
  const char* titles[] = {"QueryRef", "Domain", "Universe", "QueryName", "Header", "RowStrategy",
                          "ColumnStrategy", "CreationDate", "RefreshDate", "RefreshOrder", "Created By",
                          "Refreshed By", "Action", "AutoFit", "AutoFormat", "Description", "User Strategy"};
  // Cells are numbered from 1, hence title 0 goes to column 1 and title 16 to column 17. The loop
  // bound must follow the length of titles.
  for (int c = 0; c < 17; ++c) props[{1, c + 1}] = {{ValueType::Text, 0, titles[c]}, {}};
  // The two rows differ in their first column alone: row 2 holds a number far beyond any integer,
  // row 3 a plain 1, so the other odd cells are also met in a row whose reference is ordinary.
  for (int row : {2, 3}) {
    props[{row, 1}] = {{ValueType::Number, row == 2 ? 1e300 : 1, {}}, {}};
    props[{row, 2}] = {{ValueType::Text, 0, "Sales"}, {}};
    props[{row, 3}] = {{ValueType::Text, 0, "Demo"}, {}};
    props[{row, 6}] = {{ValueType::Number, 1e300, {}}, {}};
    // 5e9 is above 4294967295, the largest unsigned 32-bit value, yet fits easily in 64 bits,
    // unlike the 1e300 in the column before.
    props[{row, 7}] = {{ValueType::Number, 5e9, {}}, {}};
    // One date text is nothing but blanks, the next has a digit after 800 of them, so both ends of
    // skipping leading blanks are reached.
    props[{row, 8}] = {{ValueType::Text, 0, std::string(32767, ' ')}, {}};
    props[{row, 9}] = {{ValueType::Text, 0, std::string(800, ' ') + "1"}, {}};
    props[{row, 10}] = {{ValueType::Number, -1e19, {}}, {}};
  }
  if (!WriteXlsx(path, beyond, error)) { std::fprintf(stderr, "%s\n", error.c_str()); std::exit(1); }
  Put("fuzz_xlsx", "date-beyond-any-date.xlsx", FileBytes(path));
  Put("fuzz_range_store", "properties-beyond-32-bits-and-blank-dates.xlsx", FileBytes(path));
  // The count comes from the plain sample and the members from the new package, so both packages
  // must have the same members in the same order. That also makes index i valid for the harness,
  // whose package is the plain one.
  for (size_t i = 0; i < parts.size(); ++i) {
    auto changed = Parts(path);
    if (changed[i].first.find("sheet1.xml") != std::string::npos)
      Put("fuzz_xlsx_parts", "date-beyond-any-date", std::string(1, static_cast<char>(i)) + changed[i].second);
  }

  // Names that no workbook can be saved with.
  struct BadName { const char* name; const char* from; const char* to; const char* part; };
  // Each entry gives the seed name, the text to find, its replacement and the member to change.
  // The control characters are written as XML character references, so the damage sits in the name
  // and not in raw bytes of the file.
  const BadName bad[] = {
      {"sheet-leading-apostrophe", "name=\"Data\"", "name=\"'Data\"", "xl/workbook.xml"},
      {"sheet-trailing-apostrophe", "name=\"Data\"", "name=\"Data'\"", "xl/workbook.xml"},
      {"sheet-control-character", "name=\"Data\"", "name=\"Da&#1;ta\"", "xl/workbook.xml"},
      {"defined-name-control-character", "name=\"_LX4.1\"", "name=\"_LX4&#2;1\"", "xl/workbook.xml"},
      {"refers-to-control-character", "Data!$A$1:$B$3", "&quot;a&#13;b&quot;", "xl/workbook.xml"},
      {"binary-name-empty", "name=\"LXVARSERVER\"", "name=\"\"", "lx4/binaryNames.xml"},
  };
  for (const BadName& b : bad) {
    // A fresh copy for each entry keeps the changes from adding up: every seed has exactly one bad
    // name.
    auto changed = parts;
    for (size_t i = 0; i < changed.size(); ++i)
      if (changed[i].first == b.part) {
        Replace(changed[i].second, b.from, b.to);
        Put("fuzz_xlsx_parts", b.name, std::string(1, static_cast<char>(i)) + changed[i].second);
      }
    // Each bad name is stored in two forms, above as a single part for the part harness and here
    // as a whole package.
    Put("fuzz_xlsx", std::string(b.name) + ".xlsx", Zip(changed));
  }
  fs::remove(path);
}

// Builds a small result table and returns its database as bytes. The saved image goes through a
// temporary file because ShrinkFile works on a path.
std::string LocalDatabaseImage() {
  std::unique_ptr<MVLDB> db(MVLDB::Create());
  MVFrame* frame = nullptr;
  db->CreateFrame(MVFrameDescription("f1"), frame);
  frame->AddColumn("C1", MVLDB_TEXT);
  frame->AddColumn("C2", MVLDB_DOUBLE);
  frame->AddColumn("C3", MVLDB_LONG);
  // Values follow the order in which the columns were added: text, double, long. The second row
  // adds a line break inside a text, a null and a negative number.
  frame->AppendRow({MVLDBValue::Text("France"), MVLDBValue::Double(12.5), MVLDBValue::Long(3)});
  frame->AppendRow({MVLDBValue::Text("Lyon\nParis"), MVLDBValue::Null(), MVLDBValue::Long(-1)});
  MVMemory image;
  db->Save(image);
  const std::string path = (fs::temp_directory_path() / "lx4-seed.ldb").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes(image);
  ShrinkFile(path);
  std::string out = FileBytes(path);
  fs::remove(path);
  return out;
}

void Archives() {
  const MVVersionInfo format("V4.0", "LX Format V4.0", 1.0);
  MVMemory m;
  {
    // The inner block ends the archive and its stream before the memory is read; the later blocks
    // in this function do the same.
    MVMemoryOutputStream out(&m);
    MVArchiveOut ar(&out, format);
    ar << MVString("a comment") << MVString("ann") << MVString("bob") << MVDateTime(3, 2, 2001, 4, 5, 6)
       << MVDateTime(4, 3, 2002, 5, 6, 7) << MVUniqueUniverseID(1, 2);
  }
  // Ops: a header, then strings, numbers and an object.
  std::string ops = std::string(1, static_cast<char>(0x80 | 6)) + std::string("\x09\x09\x09\x04\x08\x0a", 6);
  Put("fuzz_archive", "header-strings", ops + Bytes(m));
  MVMemory v;
  {
    MVVariableServer server(0);
    MVStdVariable var(1);
    var.SetName("Which city?");
    var.AddValue("Lyon");
    var.AddValue("Paris");
    server.AddVariable(&var);
    MVMemoryOutputStream out(&v);
    MVArchiveOut ar(&out);
    ar.WriteObject(&server);
  }
  Put("fuzz_archive", "variable-server", std::string("\x01\x0a", 2) + Bytes(v));

  // A query file: the header, a resource, the provider's storage and the result's.
  const std::string path = (fs::temp_directory_path() / "lx4-seed.lxy").string();
  // A file left by an interrupted run is removed first, so the container starts empty.
  fs::remove(path);
  MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1);
  // Writes one object into a storage. The stream is released to its object before the object is
  // released to its storage, the reverse of how they were obtained.
  auto write = [](MVContainer* storage, const char* name, const std::string& bytes) {
    MVContainerObject* o = storage->CreateObject(name);
    MVOutputStream* s = o->GetWriteStream();
    s->WriteNBytes(bytes.data(), static_cast<unsigned long>(bytes.size()));
    o->ReleaseStream(s);
    storage->ReleaseObject(o);
  };
  // These are the same bytes that follow the ops in the "header-strings" seed.
  write(c, "HEADER", Bytes(m));
  MVMemory r;
  {
    MVMemoryOutputStream out(&r);
    MVArchiveOut ar(&out, format);
    MVVariableServer server(0);
    ar.WriteObject(&server);
  }
  write(c, "RESSOURCE", Bytes(r));
  MVContainer* dp = c->CreateStorage("#DP#1");
  write(dp, "DEFINITION", "result Customers.Country");
  // Both sub-storages are released before the commit on the root container, and the commit comes
  // before Close.
  c->ReleaseStorage(dp);
  MVContainer* ldb = c->CreateStorage("LDB");
  write(ldb, "LDB", LocalDatabaseImage());
  c->ReleaseStorage(ldb);
  c->Commit();
  c->Close();
  // SQLite opens the file itself here, so the container has to be closed by then.
  ShrinkFile(path);
  Put("fuzz_query_file", "query.lxy", FileBytes(path));
  fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call ends with 2; a seed that cannot be written as a workbook ends the run with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  Workbooks();
  Put("fuzz_local_database", "frame.ldb", LocalDatabaseImage());
  Archives();
  return 0;
}
