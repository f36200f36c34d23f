/*
 * Keeps every open work area, each an alias and its Table, in one process-wide list, with one
 * selected area whose pointer is cached for field access. The DB functions here reach a table
 * through the selected area or through an alias. A failing Status is handed to RaiseError, and the
 * functions return false or an empty value. DbCreate writes a new table directly. DbCreateInPlace
 * lets a caller build the table in a side folder, then moves its files over the old ones.
 */
#include "workarea.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "fpt.h"
#include "platform/db/internal/db_error.h"
#include "platform/db/internal/dbf_writer.h"
#include "platform/runtime/strings.h"
#include "settings.h"

namespace db {

namespace {
struct Area {
  std::string alias;  // upper case
  Table table;
};

struct Areas {
  // Areas are held through unique_ptr, so Area and Table pointers stay valid while the vector
  // grows or other entries are erased.
  std::vector<std::unique_ptr<Area>> open;
  std::string selected;          // alias of the selected area
  // CloseArea must clear this when the selected area closes, or it would point at a freed Area.
  Area* selectedArea = nullptr;  // that area: fields are read through it by the hundred thousand
  // Only increases; read through AreasClosed.
  uint64_t closed = 0;           // areas closed so far
};

Areas& State() {
  static Areas areas;
  return areas;
}

Area* Find(const std::string& alias) {
  // Data servers ask with the alias exactly as it is stored, once or more per
  // field they read: that needs no case folding. Aliases are unique without
  // regard to case, so the first match either way is the only one.
  for (auto& a : State().open)
    if (a->alias == alias) return a.get();
  // Only when the exact match fails is the alias trimmed and compared without regard to case.
  const std::string trimmed = rt::Trim(alias);
  for (auto& a : State().open)
    if (rt::EqualsNoCase(a->alias, trimmed)) return a.get();
  return nullptr;
}

std::string BaseName(const std::string& file) {
  // Returns the name after the last slash, with no extension, in upper case: "data/Cust.dbf" gives
  // "CUST".
  std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  auto dot = name.rfind('.');
  return rt::Upper(dot == std::string::npos ? name : name.substr(0, dot));
}

std::string WithExtension(const std::string& file, const char* ext) {
  auto slash = file.rfind('/');
  auto dot = file.rfind('.');
  // A dot before the last slash is not an extension: "v1.2/cust" becomes "v1.2/cust.FPT", and
  // "cust.dbf" becomes "cust.FPT".
  std::string base =
      (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? file : file.substr(0, dot);
  return ResolveCase(base + ext);
}

bool CheckDriver(const std::string& driver, const std::string& operation, const std::string& file) {
  if (KnownDriver(driver)) return true;
  RaiseError(Status::Error(rt::EG_ARG, "unknown table driver \"" + driver + "\""), operation, file, false);
  return false;
}

// Returns false so that callers can write return Raise(...).
bool Raise(const Status& s, const std::string& operation, const std::string& file) {
  RaiseError(s, operation, file, false);
  return false;
}
}  // namespace

bool DbCreate(const std::string& requested, const std::vector<FieldSpec>& fields, const std::string& driver) {
  if (!CheckDriver(driver, "DBCREATE", requested)) return false;
  std::string file = requested;
  // ".DBF" is added only when there is no dot after the last slash: "data/cust" becomes
  // "data/cust.DBF", while "cust.old" stays as it is.
  if (file.find('.', file.rfind('/') == std::string::npos ? 0 : file.rfind('/')) == std::string::npos)
    file += ".DBF";
  file = ResolveCase(file);
  {
    // Never replace a table that someone has open.
    DbFile existing;
    // Tests the same range as TableLocks::kLockArea and kLockAreaLength, which also contains
    // kSharedMarker, so both shared and exclusive users block it. A file that will not open counts
    // as free.
    if (existing.Open(file, false).ok() && !existing.TryLock(0x40000000, 0x40000000, true))
      return Raise(Status::Error(rt::EG_CREATE, file + ": table is in use and cannot be replaced", EACCES),
                   "DBCREATE", file);
  }
  DbfHeader h;
  bool memo = false;
  for (const auto& f : fields) memo = memo || std::toupper(uint8_t(f.type)) == 'M';
  if (Status s = CreateDbf(file, fields, &h); !s.ok()) return Raise(s, "DBCREATE", file);
  if (memo)
    if (Status s = MemoFile::Create(WithExtension(file, ".FPT")); !s.ok()) return Raise(s, "DBCREATE", file);
  // An index left from an earlier table of this name would hold that table's keys, so it has to
  // go.
  std::string cdx = WithExtension(file, ".CDX");
  if (FileExists(cdx) && std::remove(cdx.c_str()) != 0)
    return Raise(Status::Error(rt::EG_CREATE, cdx + ": old index cannot be removed", uint32_t(errno)),
                 "DBCREATE", file);
  return true;
}

namespace {
bool InUse(const std::string& file) {
  DbFile existing;
  return existing.Open(file, false).ok() && !existing.TryLock(0x40000000, 0x40000000, true);
}

std::string Folder(const std::string& file) {
  auto slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}
}  // namespace

bool DbCreateInPlace(const std::string& requested,
                     const std::function<bool(const std::string& temp)>& build) {
  std::string file = ResolveCase(requested);
  std::string name = file.substr(Folder(file).size());
  // The side folder is ".<name>.new" beside the table. Anything left there by an earlier run is
  // removed first.
  std::filesystem::path folder = Folder(file) + "." + name + ".new";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // The table is built in a folder of its own beside it: where none can be
  // made (no right to write, no such folder), that is the reason.
  std::error_code made;
  // create_directory returns false without an error when the folder exists; only a real error
  // stops the build.
  if (!std::filesystem::create_directory(folder, made) && made)
    return Raise(Status::Error(rt::EG_CREATE,
                               name + ": cannot create in " + (Folder(file).empty() ? "." : Folder(file)) +
                                   " (" + made.message() + ")",
                               uint32_t(made.value())),
                 "DBCREATE", file);
  std::string temp = folder.string() + "/" + name;
  // build writes the table under the same file name inside the folder, so WithExtension maps each
  // file to its target.
  bool done = build(temp);
  // Checked after the build, just before any file is replaced.
  if (done && InUse(file)) {
    done = Raise(Status::Error(rt::EG_CREATE, file + ": table is in use and cannot be replaced", EACCES),
                 "DBCREATE", file);
  }
  for (const char* ext : {".CDX", ".FPT", ".DBF"}) {
    if (!done) break;
    std::string from = WithExtension(temp, ext), to = WithExtension(file, ext);
    std::error_code error;
    // A target that the build did not produce is removed rather than kept. A failure stops the
    // loop, and files already moved stay where they are.
    if (FileExists(from))
      std::filesystem::rename(from, to, error);
    else if (FileExists(to))
      std::filesystem::remove(to, error);  // would describe the old table
    if (error)
      done = Raise(Status::Error(rt::EG_CREATE, to + ": cannot be put in place (" + error.message() + ")",
                                 uint32_t(error.value())),
                   "DBCREATE", file);
  }
  // The side folder is removed whether or not the build succeeded.
  std::filesystem::remove_all(folder, ignored);
  return done;
}

std::string OpenArea(const std::string& requested, const std::string& driver, const std::string& alias,
                     std::optional<bool> shared, bool readOnly) {
  if (!CheckDriver(driver, "DBUSEAREA", requested)) return "";
  std::string file = requested;
  if (file.find('.', file.rfind('/') == std::string::npos ? 0 : file.rfind('/')) == std::string::npos)
    file += ".DBF";
  std::string name = rt::Upper(rt::Trim(alias.empty() ? BaseName(file) : alias));
  // Only a derived alias is numbered when taken: CUST, then CUST_2, CUST_3 and so on. An explicit
  // alias that is in use fails.
  if (alias.empty())
    for (int n = 2; Find(name); ++n) name = BaseName(file) + "_" + std::to_string(n);
  if (Find(name)) {
    RaiseError(Status::Error(rt::EG_OPEN, "alias " + name + " is already in use"), "DBUSEAREA", file, false);
    return "";
  }
  auto area = std::make_unique<Area>();
  area->alias = name;
  bool openShared = shared.value_or(!TableSettings().exclusiveDefault);
  // Tries to open again for as long as RaiseError, called with retry allowed, returns true.
  for (;;) {
    Status s = area->table.Open(file, openShared, readOnly);
    if (s.ok()) break;
    if (!RaiseError(s, "DBUSEAREA", ResolveCase(file), true)) return "";
  }
  // The area joins the list only once its table is open.
  State().open.push_back(std::move(area));
  return name;
}

bool CloseArea(const std::string& alias) {
  auto& open = State().open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (!rt::EqualsNoCase((*it)->alias, alias)) continue;
    // The area is removed even when Close fails; the error is raised after the list is consistent
    // again.
    Status s = (*it)->table.Close();
    std::string file = (*it)->table.path();
    if (rt::EqualsNoCase(State().selected, alias)) {
      State().selected.clear();
      State().selectedArea = nullptr;
    }
    open.erase(it);
    ++State().closed;
    if (!s.ok()) return Raise(s, "DBCLOSEAREA", file);
    return true;
  }
  return false;
}

bool DbUseArea(const std::string& file, const std::string& driver, const std::string& alias,
               std::optional<bool> shared, bool readOnly) {
  std::string name = OpenArea(file, driver, alias, shared, readOnly);
  if (name.empty()) return false;
  State().selected = name;
  State().selectedArea = Find(name);
  return true;
}

bool DbCloseArea() { return !State().selected.empty() && CloseArea(State().selected); }

// Closes from the back, so each call erases the last element.
void DbCloseAll() {
  while (!State().open.empty()) CloseArea(State().open.back()->alias);
}

bool DbSelectArea(const std::string& alias) {
  Area* area = Find(alias);
  if (!area) {
    RaiseError(Status::Error(rt::EG_NOTABLE, "alias " + alias + " is not open"), "DBSELECTAREA", "", false);
    return false;
  }
  // Stores the alias as it is stored in the area, not as the caller wrote it.
  State().selected = area->alias;
  State().selectedArea = area;
  return true;
}

std::string Alias() { return State().selected; }

Table* SelectedTable() {
  Area* area = State().selectedArea;
  return area ? &area->table : nullptr;
}

Table* TableOf(const std::string& alias) {
  Area* a = Find(alias);
  return a ? &a->table : nullptr;
}

uint64_t AreasClosed() { return State().closed; }

bool AliasUsed(const std::string& alias) { return Find(alias) != nullptr; }

namespace {
Table* Selected(const std::string& operation) {
  Table* t = SelectedTable();
  if (!t) RaiseError(Status::Error(rt::EG_NOTABLE, "no table is selected"), operation, "", false);
  return t;
}
}  // namespace

bool DbAppend() {
  Table* t = SelectedTable();
  // Failure is reported through the network error flag rather than raised; no selected table
  // counts as failure.
  if (!t || !t->Append().ok()) {
    rt::SetNetErr(true);
    return false;
  }
  rt::SetNetErr(false);
  return true;
}

bool DbCommit() {
  Table* t = Selected("DBCOMMIT");
  if (!t) return false;
  if (Status s = t->Commit(); !s.ok()) return Raise(s, "DBCOMMIT", t->path());
  return true;
}

bool DbSkip(long count) {
  Table* t = Selected("DBSKIP");
  if (!t) return false;
  if (Status s = t->Skip(count); !s.ok()) return Raise(s, "DBSKIP", t->path());
  return true;
}

bool FieldPutAlias(const std::string& alias, const std::string& field, const rt::Value& value) {
  Table* t = TableOf(alias);
  if (!t) return Raise(Status::Error(rt::EG_NOTABLE, "alias " + alias + " is not open"), "FIELDPUT", "");
  int i = t->FieldPos(field);
  if (i < 0)
    return Raise(Status::Error(rt::EG_ARG, t->FileName() + ": no field " + field), "FIELDPUT", t->path());
  if (Status s = t->FieldPut(size_t(i), value); !s.ok()) return Raise(s, "FIELDPUT", t->path());
  return true;
}

// On any error the error is raised and an empty Value is returned.
rt::Value FieldGetAlias(const std::string& alias, const std::string& field) {
  Table* t = TableOf(alias);
  rt::Value v;
  if (!t) {
    Raise(Status::Error(rt::EG_NOTABLE, "alias " + alias + " is not open"), "FIELDGET", "");
    return v;
  }
  int i = t->FieldPos(field);
  if (i < 0) {
    Raise(Status::Error(rt::EG_ARG, t->FileName() + ": no field " + field), "FIELDGET", t->path());
    return v;
  }
  if (Status s = t->FieldGet(size_t(i), v); !s.ok()) Raise(s, "FIELDGET", t->path());
  return v;
}

bool OrdCreate(const std::string& indexFile, const std::string& tag, const std::string& expression,
               const KeyEvaluator& evaluator) {
  Table* t = Selected("ORDCREATE");
  if (!t) return false;
  // Tags live in the index named after the table.
  if (!rt::EqualsNoCase(BaseName(indexFile), BaseName(t->path())))
    return Raise(
        Status::Error(rt::EG_CREATE, indexFile + ": only the index named after the table is supported"),
        "ORDCREATE", indexFile);
  if (Status s = t->CreateTag(tag, expression, evaluator); !s.ok()) return Raise(s, "ORDCREATE", indexFile);
  return true;
}

}  // namespace db
