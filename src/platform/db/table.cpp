#include "table.h"

#include "platform/db/internal/cdx_builder.h"
#include "platform/db/internal/db_error.h"
#include "platform/db/internal/dbf_reader.h"
#include "platform/db/internal/dbf_writer.h"
#include "platform/runtime/strings.h"
#include "settings.h"

namespace db {

namespace {
std::string SwapExtension(const std::string& path, const std::string& upperExt) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  std::string base =
      (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? path : path.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  bool lower = !ext.empty() && std::islower(uint8_t(ext[0]));
  return base + "." + (lower ? rt::Lower(upperExt) : upperExt);
}
}  // namespace

// Nobody is left to hear of a change that cannot be written now: the
// failure goes to the error log.
Table::~Table() {
  if (Status s = Close(); !s.ok()) LogError(s, "Table:Close", path_);
}

Status Table::Open(const std::string& requested, bool shared, bool readOnly) {
  // The table open before loses a change it could not write: say so.
  if (Status s = Close(); !s.ok()) return s;
  path_ = ResolveCase(requested);
  shared_ = shared;
  readOnly_ = readOnly;
  // An exclusive lock needs a descriptor open for writing, so an exclusive
  // read-only open uses one when the file allows it.
  bool lockable = !readOnly || (!shared && dbf_.Open(path_, false).ok());
  if (!lockable || !dbf_.IsOpen())
    if (Status s = dbf_.Open(path_, readOnly); !s.ok()) return s;
  if (!locks_.MarkOpen(shared, lockable)) {
    dbf_.Close();
    return Status::Error(rt::EG_OPEN,
                         path_ + ": table is in use by another user" + (shared ? " exclusively" : ""),
                         rt::OS_SHARING_VIOLATION);
  }
  DbfReader reader(dbf_);
  // Records beyond the count are another user's append in progress while
  // that user holds the header lock.
  if (Status s = reader.ReadHeader(header_, [this] { return locks_.HeaderBusy(); }); !s.ok()) {
    dbf_.Close();
    return s;
  }
  if (MemoKind kind = header_.Memo(); kind != MemoKind::None) {
    std::string memoPath = ResolveCase(SwapExtension(path_, kind == MemoKind::Fpt ? "FPT" : "DBT"));
    if (Status s = memo_.Open(memoPath, readOnly, shared, kind); !s.ok()) {
      dbf_.Close();
      return s;
    }
  }
  if (FileExists(CdxPath())) {
    if (Status s = OpenIndex(); !s.ok()) {
      memo_.Close();
      dbf_.Close();
      return s;
    }
  }
  buffer_ = original_ = BlankRecord(header_);
  return GoTop();
}

Status Table::OpenIndex() {
  auto keyType = [this](const std::string& expr) {
    KeyEvaluator ev = CompileKey(expr, header_);
    KeyFormat fmt;
    rt::Value v;
    std::string blank = BlankRecord(header_);
    if (ev && EvaluateKey(ev, RecordView(header_, blank, TableCodePage()), v).ok() &&
        KeyFormatOf(v, TableCodePage(), fmt).ok())
      return fmt.type;
    return KeyType::Character;
  };
  if (Status s = cdx_.Open(ResolveCase(CdxPath()), readOnly_, shared_, keyType); !s.ok()) return s;
  CompileTags({});
  // Record order until the caller names a tag: a tag's keys may leave
  // records out (FOR clause, unique keys), a walk of the table may not.
  order_ = -1;
  return Status::Ok();
}

Status Table::Close() {
  Status s;
  if (dbf_.IsOpen() && dirty_) {
    s = Commit();
    if (!s.ok()) s.description += " (the change of record " + std::to_string(recno_) + " was not written)";
  }
  locks_.Forget();
  if (Status is = cdx_.Close(); s.ok() && !is.ok()) s = is;
  memo_.Close();
  dbf_.Close();
  tags_.clear();
  written_ = {};
  ForgetReadAhead();
  order_ = -1;
  recno_ = 0;
  eof_ = bof_ = true;
  dirty_ = false;
  pendingMemos_.clear();
  return s;
}

std::string Table::CdxPath() const { return SwapExtension(path_, "CDX"); }

// A table opened before its index existed takes the index up once another
// user has created it, so that its writes keep every tag up to date. The
// creator holds the header lock from creating the file to setting the
// header's index flag; callers hold it (at least shared) too.
Status Table::FollowIndex() {
  if (!shared_ || cdx_.IsOpen()) return Status::Ok();
  uint8_t flags;
  if (Status s = dbf_.ReadAt(kFlagsAt, &flags, 1); !s.ok()) return s;
  if (!(flags & kFlagStructuralCdx) || !FileExists(CdxPath())) return Status::Ok();
  header_.flags = flags;
  return OpenIndex();
}

Status Table::CheckWritable() const {
  if (!dbf_.IsOpen()) return Status::Error(rt::EG_NOTABLE, "no table is open");
  if (readOnly_) return Status::Error(rt::EG_READONLY, FileName() + ": table is open read-only");
  return Status::Ok();
}

Status Table::RefreshCount() {
  if (!shared_) return Status::Ok();
  uint32_t count;
  if (Status s = DbfReader(dbf_).ReadCount(header_, count); !s.ok()) return s;
  header_.recCount = count;
  return Status::Ok();
}

Status Table::RecCount(uint32_t& count) {
  if (Status s = RefreshCount(); !s.ok()) return s;
  count = header_.recCount;
  return Status::Ok();
}

Status Table::ReadRecord(uint32_t recno, std::string& out) const {
  return DbfReader(dbf_).ReadRecord(header_, recno, out);
}

bool Table::Hidden(const std::string& record) const {
  return TableSettings().deletedHidden && !record.empty() && record[0] == kDeleted;
}

// Makes recno current; record holds its bytes when the caller read them.
Status Table::Load(uint32_t recno, const std::string* record) {
  if (record)
    original_ = *record;
  else if (Status s = ReadRecord(recno, original_); !s.ok())
    return s;
  buffer_ = original_;
  recno_ = recno;
  eof_ = false;
  entryValid_ = false;
  return Status::Ok();
}

// What a walk read ahead is dropped once this user changed the table.
void Table::ForgetReadAhead() {
  leaf_ = {};
  block_.Drop();
}

void Table::SetEof() {
  recno_ = header_.recCount + 1;
  buffer_ = original_ = BlankRecord(header_);
  eof_ = true;
  entryValid_ = false;
}

Status Table::EnsureCurrent() {
  if (dirty_) return Commit();
  return Status::Ok();
}

CdxTree Table::Tree(size_t tag) {
  const TagInfo& t = cdx_.tags()[tag];
  return CdxTree(cdx_, t.header, t.format, header_.recCount);
}

Status Table::MemoText(uint32_t block, std::string& text) {
  if (!memo_.IsOpen()) return Status::Corrupt(FileName(), "memo field without a memo file");
  return memo_.Read(block, text);
}

Status Table::CurrentEntry(CdxEntry& entry) {
  if (entryValid_) {
    entry = entry_;
    return Status::Ok();
  }
  entry.rec = recno_;
  TagKey k;
  Status s = KeyOf(size_t(order_), original_, k);
  entry.key = k.key;
  return s;
}

// Reads the record of index entry e for a walk; visible tells whether the
// walk stops there. A record beyond the count was appended after the count
// was read: the appender writes record and count before the keys.
Status Table::VisitEntry(const CdxEntry& e, std::string& record, bool& visible) {
  visible = false;
  if (e.rec > header_.recCount)
    if (Status s = RefreshCount(); !s.ok()) return s;
  if (e.rec < 1 || e.rec > header_.recCount)
    return Status::Corrupt(cdx_.name(), "tag " + cdx_.tags()[size_t(order_)].name + " points to record " +
                                            std::to_string(e.rec) + " of " +
                                            std::to_string(header_.recCount));
  if (Status s = block_.Read(dbf_, header_, e.rec, record); !s.ok()) return s;
  visible = !Hidden(record);
  return Status::Ok();
}

// One step in key order from `from` (or from an end), skipping hidden
// records; `record` gets the bytes of the record found. REQUIRES: the
// index guard.
Status Table::IndexStep(bool forward, bool fromEnd, const CdxEntry* from, uint32_t& recno, CdxEntry& at,
                        std::string& record) {
  recno = 0;
  CdxTree tree = Tree(size_t(order_));
  CdxEntry cur;
  bool found;
  Status s = fromEnd ? (forward ? tree.First(cur, found) : tree.Last(cur, found))
                     : (forward ? tree.Next(*from, cur, found) : tree.Prev(*from, cur, found));
  while (s.ok() && found) {
    bool visible;
    if (Status r = VisitEntry(cur, record, visible); !r.ok()) return r;
    if (visible) {
      recno = cur.rec;
      at = cur;
      return KeepLeaf(tree, cur);
    }
    CdxEntry prev = cur;
    s = forward ? tree.Next(prev, cur, found) : tree.Prev(prev, cur, found);
  }
  return s;
}

// Keeps the leaf that holds entry e (read under the index guard) for the
// steps that follow.
Status Table::KeepLeaf(CdxTree& tree, const CdxEntry& e) {
  leaf_ = {};
  bool found;
  if (Status s = tree.Locate(e, leaf_.leaf, leaf_.index, found); !s.ok() || !found) {
    leaf_ = {};
    return s;
  }
  leaf_.tag = order_;
  leaf_.readAt = std::chrono::steady_clock::now();
  return Status::Ok();
}

// One step in key order from the current record. The entries of the leaf
// kept by the last step are taken without the index lock while the leaf is
// fresh; the index is locked and read only to go beyond it.
Status Table::IndexSkip(bool forward, uint32_t& recno, CdxEntry& at, std::string& record) {
  recno = 0;
  CdxEntry cur;
  if (Status s = CurrentEntry(cur); !s.ok()) return s;
  const CdxNode* node = leaf_.leaf.node.get();
  bool held = node && leaf_.tag == order_ && leaf_.index < node->entries.size() &&
              std::chrono::steady_clock::now() - leaf_.readAt < RecordBlocks::kMaxAge &&
              node->entries[leaf_.index].rec == cur.rec && node->entries[leaf_.index].key == cur.key;
  while (held && (forward ? leaf_.index + 1 < node->entries.size() : leaf_.index > 0)) {
    leaf_.index += forward ? 1 : -1;
    cur = node->entries[leaf_.index];
    bool visible;
    if (Status s = VisitEntry(cur, record, visible); !s.ok()) return s;
    if (visible) {
      recno = cur.rec;
      at = cur;
      return Status::Ok();
    }
  }
  CdxIndex::Guard g(cdx_, false);
  if (!g.status().ok()) return g.status();
  if (held) {
    bool current;
    if (Status s = SiblingSkip(forward, recno, at, record, current); !s.ok() || current) return s;
  }
  return IndexStep(forward, false, &cur, recno, at, record);
}

// One step in key order from the edge of the kept leaf into the leaves
// beside it, while the kept one is still what the index holds; `current`
// is false when it is not, and the caller steps from the root. REQUIRES:
// the index guard.
Status Table::SiblingSkip(bool forward, uint32_t& recno, CdxEntry& at, std::string& record, bool& current) {
  CdxTree tree = Tree(size_t(order_));
  CdxTree::Leaf leaf = leaf_.leaf;
  for (uint64_t guard = cdx_.size() / kPageSize + 1; guard > 0; --guard) {
    CdxTree::Leaf beside;
    if (Status s = tree.Beside(leaf, forward, beside, current); !s.ok() || !current || !beside.node) return s;
    const auto& entries = beside.node->entries;
    for (size_t k = 0; k < entries.size(); ++k) {
      const size_t i = forward ? k : entries.size() - 1 - k;
      bool visible;
      if (Status s = VisitEntry(entries[i], record, visible); !s.ok()) return s;
      if (visible) {
        recno = entries[i].rec;
        at = entries[i];
        leaf_.leaf = beside;
        leaf_.index = i;
        leaf_.readAt = std::chrono::steady_clock::now();
        return Status::Ok();
      }
    }
    leaf = std::move(beside);
  }
  current = false;  // more leaves than the file holds: links in a loop
  return Status::Ok();
}

Status Table::NaturalStep(bool forward, uint32_t from, uint32_t& recno, std::string& record) {
  recno = 0;
  int64_t r = int64_t(from);
  bool counted = false;
  while (true) {
    r += forward ? 1 : -1;
    if (r < 1) return Status::Ok();
    if (r > int64_t(header_.recCount)) {
      // At the end: the count is read anew, another user may have appended.
      if (counted || !shared_) return Status::Ok();
      if (Status s = RefreshCount(); !s.ok()) return s;
      counted = true;
      if (r > int64_t(header_.recCount)) return Status::Ok();
    }
    if (Status s = block_.Read(dbf_, header_, uint32_t(r), record); !s.ok()) return s;
    if (!Hidden(record)) {
      recno = uint32_t(r);
      return Status::Ok();
    }
  }
}

// The first (top) or last visible record in the current order; 0 when none.
Status Table::EndRecord(bool top, uint32_t& recno, CdxEntry& at, std::string& record) {
  if (order_ >= 0) return IndexStep(top, true, nullptr, recno, at, record);
  return NaturalStep(top, top ? 0 : header_.recCount + 1, recno, record);
}

Status Table::GoEnd(bool top) {
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  uint32_t recno;
  CdxEntry at;
  std::string record;
  block_.Drop();  // a new walk reads what is there now
  {
    // The count is read under the index lock: an appender adds the record
    // and its count before its keys, so every key then seen has its record.
    CdxIndex::Guard g(cdx_, false);
    if (!g.status().ok()) return g.status();
    if (Status s = RefreshCount(); !s.ok()) return s;
    if (Status s = EndRecord(top, recno, at, record); !s.ok()) return s;
  }
  bof_ = recno == 0;
  if (recno == 0) {
    SetEof();
    return Status::Ok();
  }
  if (Status s = Load(recno, &record); !s.ok()) return s;
  if (order_ >= 0) {
    entry_ = at;
    entryValid_ = true;
  }
  return Status::Ok();
}

Status Table::GoTop() { return GoEnd(true); }
Status Table::GoBottom() { return GoEnd(false); }

Status Table::GoTo(uint32_t recno) {
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  if (Status s = RefreshCount(); !s.ok()) return s;
  bof_ = false;
  if (recno < 1 || recno > header_.recCount) {
    SetEof();
    bof_ = header_.recCount == 0;
    return Status::Ok();
  }
  return Load(recno);
}

Status Table::Skip(long count) {
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  if (count == 0) {
    block_.Drop();
    if (Status s = RefreshCount(); !s.ok()) return s;
    if (eof_) return Status::Ok();
    return Reload();
  }
  // A walk reads neither the count nor the index header on every step: the
  // count is read anew at the end of file, the index when a step leaves the
  // leaf it read last, records in blocks (record_block.h).
  bool forward = count > 0;
  bof_ = false;
  std::string& record = walked_;  // the bytes of `next`, in room kept from skip to skip
  for (long n = forward ? count : -count; n > 0; --n) {
    uint32_t next = 0;
    CdxEntry at;
    if (eof_ && !forward) {
      // Skipping back from the end of file lands on the last record.
      CdxIndex::Guard g(cdx_, false);
      if (!g.status().ok()) return g.status();
      if (Status s = RefreshCount(); !s.ok()) return s;
      if (Status s = EndRecord(false, next, at, record); !s.ok()) return s;
    } else if (eof_) {
      return Status::Ok();
    } else if (order_ >= 0) {
      if (Status s = IndexSkip(forward, next, at, record); !s.ok()) return s;
    } else if (Status s = NaturalStep(forward, recno_, next, record); !s.ok()) {
      return s;
    }
    if (next == 0) {
      if (forward) {
        SetEof();
        return Status::Ok();
      }
      Status s = GoTop();
      bof_ = true;
      return s;
    }
    if (Status s = Load(next, &record); !s.ok()) return s;
    if (order_ >= 0) {
      entry_ = at;
      entryValid_ = true;
    }
  }
  return Status::Ok();
}

// Reads the current record anew and keeps its place in the index order.
Status Table::Reload() {
  bool keep = entryValid_;
  CdxEntry e = entry_;
  if (Status s = Load(recno_); !s.ok()) return s;
  entryValid_ = keep;
  entry_ = e;
  return Status::Ok();
}

Status Table::FieldGet(size_t i, rt::Value& out) {
  if (i >= header_.fields.size())
    return Status::Error(rt::EG_ARG, FileName() + ": no field number " + std::to_string(i + 1));
  // Fields other than memos need no memo loader: the view reads them alone.
  const char type = header_.fields[i].type;
  if (type != 'M' && type != 'G' && type != 'P') {
    out = RecordView(header_, buffer_, TableCodePage()).FieldGet(i);
    return Status::Ok();
  }
  auto pending = pendingMemos_.find(i);
  if (pending != pendingMemos_.end()) {
    out = rt::Value(pending->second);
    return Status::Ok();
  }
  Status memoStatus;
  RecordView view(header_, buffer_, TableCodePage(),
                  [this](uint32_t b, std::string& text) { return MemoText(b, text); });
  out = view.FieldGet(i, &memoStatus);
  if (!memoStatus.ok() && memoStatus.description.rfind(": ") == 0)
    memoStatus.description = FileName() + memoStatus.description;
  return memoStatus;
}

Status Table::FieldGetFormatted(size_t i, std::string& out) {
  // Texts, and numbers stored as they are shown, need no value in between:
  // a printed table shows hundreds of thousands of them.
  if (i < header_.fields.size() && buffer_.size() >= header_.recordLen) {
    const FieldDesc& f = header_.fields[i];
    const std::string_view raw = std::string_view(buffer_).substr(size_t(f.offset), size_t(f.length));
    if (f.type == 'C') {
      rt::FromCodePage(raw, TableCodePage(), out);
      return Status::Ok();
    }
    if ((f.type == 'N' || f.type == 'F') && NumberShownAsStored(raw, f.decimals)) {
      out.assign(raw);
      return Status::Ok();
    }
    if (FormatStoredDateOrLogic(f, raw, out)) return Status::Ok();
  }
  rt::Value v;
  if (Status s = FieldGet(i, v); !s.ok()) return s;
  const FieldDesc& f = header_.fields[i];
  out = FormatField(f, v, std::string_view(buffer_).substr(size_t(f.offset), size_t(f.length)));
  return Status::Ok();
}

bool Table::NumberAsStored(size_t i, std::string_view& text) const {
  if (i >= header_.fields.size() || buffer_.size() < header_.recordLen) return false;
  const FieldDesc& f = header_.fields[i];
  if (f.type != 'N' && f.type != 'F') return false;
  const std::string_view raw = std::string_view(buffer_).substr(size_t(f.offset), size_t(f.length));
  if (!NumberShownAsStored(raw, f.decimals)) return false;
  text = raw;
  return true;
}

bool Table::CharacterText(size_t i, std::string& scratch, std::string_view& text) const {
  if (i >= header_.fields.size() || buffer_.size() < header_.recordLen) return false;
  const FieldDesc& f = header_.fields[i];
  if (f.type != 'C') return false;
  // Every code page keeps ASCII as it is.
  const std::string_view raw = std::string_view(buffer_).substr(size_t(f.offset), size_t(f.length));
  if (rt::AsciiPrefix(raw) == raw.size()) {
    text = raw;
    return true;
  }
  rt::FromCodePage(raw, TableCodePage(), scratch);
  text = scratch;
  return true;
}

Status Table::FieldPut(size_t i, const rt::Value& value) {
  if (Status s = CheckWritable(); !s.ok()) return s;
  if (i >= header_.fields.size())
    return Status::Error(rt::EG_ARG, FileName() + ": no field number " + std::to_string(i + 1));
  if (eof_) return Status::Error(rt::EG_ARG, FileName() + ": no current record (end of file)");
  const FieldDesc& f = header_.fields[i];
  if (f.type == 'M') {
    if (!value.IsString())
      return Status::Error(rt::EG_DATATYPE, FileName() + ": memo field " + f.name + " takes text only");
    pendingMemos_[i] = value.AsString();
    dirty_ = true;
    return Status::Ok();
  }
  std::string bytes;
  if (Status s = EncodeField(f, value, TableCodePage(), bytes); !s.ok()) {
    s.description = FileName() + ": " + s.description;
    return s;
  }
  buffer_.replace(size_t(f.offset), size_t(f.length), bytes);
  dirty_ = dirty_ || buffer_ != original_;
  return Status::Ok();
}

// The record as it is on disk with the fields changed here since it was read.
std::string Table::Merge(const std::string& onDisk) const {
  std::string record = onDisk;
  if (buffer_[0] != original_[0]) record[0] = buffer_[0];
  for (const FieldDesc& f : header_.fields)
    if (buffer_.compare(size_t(f.offset), size_t(f.length), original_, size_t(f.offset), size_t(f.length)) !=
        0)
      record.replace(size_t(f.offset), size_t(f.length), buffer_, size_t(f.offset), size_t(f.length));
  return record;
}

Status Table::Commit() {
  if (!dirty_) return Status::Ok();
  if (Status s = CheckWritable(); !s.ok()) return s;
  bool taken;
  if (!locks_.LockForWrite(recno_, taken)) return LockedByOther(recno_);
  struct Release {
    TableLocks& locks;
    uint32_t recno;
    bool on;
    ~Release() {
      if (on) locks.EndWrite(recno);
    }
  } release{locks_, recno_, taken};
  // Without an index, whether another user created one is read under the
  // header lock (shared: commits do not wait for each other).
  ScopedLock headerLock(dbf_, TableLocks::kHeaderLock, 1, false, shared_ && !cdx_.IsOpen());
  if (!headerLock.status().ok()) return headerLock.status();
  if (Status s = FollowIndex(); !s.ok()) return s;
  // Under the lock, the record as it is on disk now: only the fields changed
  // here replace its bytes, and it decides which keys and memo blocks change.
  std::string onDisk;
  if (Status s = ReadRecord(recno_, onDisk); !s.ok()) return s;
  std::vector<TagKey> oldKeys, newKeys;
  if (written_.recno == recno_ && written_.record == onDisk && header_.Memo() == MemoKind::None)
    oldKeys = written_.keys;  // the record is as this table last wrote it
  else if (Status s = KeysOf(onDisk, oldKeys); !s.ok())
    return s;
  std::string record = Merge(onDisk);
  for (auto& [i, text] : pendingMemos_) {
    const FieldDesc& f = header_.fields[i];
    int64_t oldBlock =
        ParseMemoPointer(f, std::string_view(onDisk).substr(size_t(f.offset), size_t(f.length)));
    uint32_t block;
    if (Status s =
            memo_.Write(oldBlock > 0 ? uint32_t(oldBlock) : 0, TableText(text, TableCodePage()), block);
        !s.ok())
      return s;
    record.replace(size_t(f.offset), size_t(f.length), EncodeMemoPointer(f, block));
  }
  // Every key is known before the record is written.
  if (Status s = KeysOf(record, newKeys); !s.ok()) return s;
  {
    CdxIndex::Guard g(cdx_, true);
    if (!g.status().ok()) return g.status();
    bool tagsChanged;
    if (Status s = RefreshTags(tagsChanged); !s.ok()) return s;
    if (tagsChanged) {
      if (Status s = KeysOf(onDisk, oldKeys); !s.ok()) return s;
      if (Status s = KeysOf(record, newKeys); !s.ok()) return s;
    }
    if (Status s = DbfWriter(dbf_).WriteRecord(header_, recno_, record); !s.ok()) return s;
    if (Status s = ApplyKeys(&oldKeys, newKeys, recno_); !s.ok()) return s;
    if (Status s = g.Release(); !s.ok()) return s;
  }
  buffer_ = original_ = record;
  written_ = {recno_, record, std::move(newKeys)};
  pendingMemos_.clear();
  dirty_ = false;
  entryValid_ = false;
  ForgetReadAhead();
  return Status::Ok();
}

Status Table::Cancel() {
  pendingMemos_.clear();
  dirty_ = false;
  buffer_ = original_;
  if (eof_ || !dbf_.IsOpen()) return Status::Ok();
  return Reload();
}

Status Table::RLock(uint32_t recno) {
  if (!dbf_.IsOpen()) return Status::Error(rt::EG_NOTABLE, "no table is open");
  if (recno == 0) {
    if (eof_) return Status::Error(rt::EG_LOCK, FileName() + ": no current record to lock (end of file)");
    recno = recno_;
  }
  if (Status s = RefreshCount(); !s.ok()) return s;
  if (recno > header_.recCount)
    return Status::Error(rt::EG_LOCK, FileName() + ": record " + std::to_string(recno) + " does not exist");
  if (locks_.Held(recno)) return Status::Ok();
  if (!locks_.Lock(recno)) return LockedByOther(recno);
  // The locked record is read anew, unless changes of it are pending.
  if (recno == recno_ && !eof_ && !dirty_) return Reload();
  return Status::Ok();
}

Status Table::Unlock(uint32_t recno) {
  locks_.Unlock(recno);
  return Status::Ok();
}

Status Table::LockedByOther(uint32_t recno) const {
  return Status::Error(rt::EG_LOCK,
                       FileName() + ": record " + std::to_string(recno) + " is locked by another user",
                       rt::OS_LOCK_VIOLATION);
}

Status Table::Append() {
  if (Status s = CheckWritable(); !s.ok()) return s;
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  ScopedLock headerLock(dbf_, TableLocks::kHeaderLock, 1, true, shared_);
  if (!headerLock.status().ok()) return headerLock.status();
  if (Status s = FollowIndex(); !s.ok()) return s;
  if (Status s = RefreshCount(); !s.ok()) return s;
  std::string blank = BlankRecord(header_);
  CdxIndex::Guard g(cdx_, true);
  if (!g.status().ok()) return g.status();
  bool tagsChanged;
  if (Status s = RefreshTags(tagsChanged); !s.ok()) return s;
  // Keys are computed before the record is written: a tag that cannot be
  // maintained stops the append with nothing changed.
  std::vector<TagKey> keys;
  if (Status s = KeysOf(blank, keys); !s.ok()) return s;
  if (Status s = DbfWriter(dbf_).AppendRecord(header_, blank); !s.ok()) return s;
  if (Status s = ApplyKeys(nullptr, keys, header_.recCount); !s.ok()) return s;
  if (Status s = g.Release(); !s.ok()) return s;
  recno_ = header_.recCount;
  buffer_ = original_ = blank;
  written_ = {recno_, blank, std::move(keys)};
  eof_ = bof_ = false;
  entryValid_ = false;
  ForgetReadAhead();
  return Status::Ok();
}

Status Table::Delete() {
  if (Status s = CheckWritable(); !s.ok()) return s;
  if (eof_) return Status::Ok();
  buffer_[0] = kDeleted;
  dirty_ = true;
  return Commit();
}

Status Table::SetOrder(const std::string& tag) {
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  if (rt::Trim(tag).empty()) {
    order_ = -1;
    return Status::Ok();
  }
  if (Status s = FollowIndex(); !s.ok()) return s;
  int t = cdx_.IsOpen() ? cdx_.FindTag(tag) : -1;
  if (t < 0) return Status::Error(rt::EG_NOORDER, FileName() + ": no tag " + tag);
  order_ = t;
  entryValid_ = false;
  ForgetReadAhead();
  return Status::Ok();
}

std::string Table::OrderName() const { return order_ < 0 ? "" : cdx_.tags()[size_t(order_)].name; }

std::vector<std::string> Table::TagNames() const {
  std::vector<std::string> names;
  if (cdx_.IsOpen())
    for (const auto& t : cdx_.tags()) names.push_back(t.name);
  return names;
}

Status Table::Seek(const rt::Value& value, bool soft, bool& found) {
  found = found_ = false;
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  if (order_ < 0) return Status::Error(rt::EG_NOORDER, FileName() + ": Seek needs an index order");
  const TagInfo& t = cdx_.tags()[size_t(order_)];
  std::string prefix;
  if (t.format.type == KeyType::Character) {
    if (!value.IsString())
      return Status::Error(rt::EG_DATATYPE, FileName() + ": tag " + t.name + " has character keys");
    prefix = TableText(value.AsString(), TableCodePage());
    if (int(prefix.size()) > t.format.length) prefix.resize(size_t(t.format.length));
  } else if (Status s = MakeKey(value, t.format, TableCodePage(), prefix); !s.ok()) {
    s.description = FileName() + ": " + s.description;
    return s;
  }
  CdxIndex::Guard g(cdx_, false);
  if (!g.status().ok()) return g.status();
  if (Status s = RefreshCount(); !s.ok()) return s;
  CdxTree tree = Tree(size_t(order_));
  CdxEntry e;
  bool any;
  if (Status s = tree.SeekKey(prefix, e, any); !s.ok()) return s;
  std::string record;
  while (any) {
    if (e.rec > header_.recCount)
      if (Status s = RefreshCount(); !s.ok()) return s;
    if (e.rec < 1 || e.rec > header_.recCount)
      return Status::Corrupt(cdx_.name(), "tag " + t.name + " points to record " + std::to_string(e.rec));
    if (Status s = ReadRecord(e.rec, record); !s.ok()) return s;
    if (!Hidden(record)) break;
    CdxEntry prev = e;
    if (Status s = tree.Next(prev, e, any); !s.ok()) return s;
  }
  bof_ = false;
  if (any) found = CompareKeys(t.format.type, std::string_view(e.key).substr(0, prefix.size()), prefix) == 0;
  found_ = found;
  if (!any || (!found && !soft)) {
    SetEof();
    return Status::Ok();
  }
  if (Status s = Load(e.rec, &record); !s.ok()) return s;
  entry_ = e;
  entryValid_ = true;
  return Status::Ok();
}

}  // namespace db
