// An open table: the DBF with its FPT memo file and the CDX index of the
// same name, a current record, navigation in natural or key order, field
// access, appends and updates that keep memos and index keys in step.
//
// Shared use follows the FoxPro locking offsets of a table with a structural
// index, for every table (table_locks.h): the header byte is locked while
// appending, the record's byte while it is written, the index byte around
// every tree operation that reads or changes index pages. A table opened
// before its index was created takes the index up when it writes.
//
// A walk (Skip) makes no system call for most records: records come in
// blocks (record_block.h), key order steps through the index leaf read last
// without locking, and the record count is read anew at the end of file or
// when an index entry names a record beyond it. Other users' changes are
// seen once what was read ahead is older than RecordBlocks::kMaxAge.
//
// Opening checks the header against the field list and the file's size
// (ParseDbfHeader, CheckDbfTail) and refuses a table where they disagree.
//
// Changes of the current record are written by Commit, and before the
// record pointer moves; Cancel drops them. A write
// holds the record's lock (RLock, or taken for the write) and changes only
// the fields this table changed since it read the record, so two users
// changing different fields of one record keep both changes.
//
// Index keys come from the tags' expressions, compiled through CompileKey
// (keys.h) when the index is opened or a tag created.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cdx_tag.h"
#include "dbf_format.h"
#include "file.h"
#include "fpt.h"
#include "keys.h"
#include "record_block.h"
#include "table_locks.h"

namespace db {

// Options of a new tag: a FOR condition, unique keys.
struct TagOptions {
  std::string forExpression;
  KeyEvaluator forEvaluator;  // used when forExpression cannot be compiled
  bool unique = false;
};

class Table {
 public:
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens path (its name matched without regard to case) and, when they
  // exist, its memo file and the index named after it. The table is in
  // record order until SetOrder names a tag. Positions on the first record.
  Status Open(const std::string& path, bool shared, bool readOnly);
  // Writes pending changes and closes the files.
  Status Close();
  bool IsOpen() const { return dbf_.IsOpen(); }
  const std::string& path() const { return path_; }  // as found on disk
  std::string FileName() const { return dbf_.name(); }
  const DbfHeader& header() const { return header_; }
  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }

  // Navigation. Moving writes pending changes first.
  Status GoTop();
  Status GoBottom();
  Status GoTo(uint32_t recno);  // any record number; past the end = end of file
  Status Skip(long count);      // 0 writes pending changes and re-reads the record
  uint32_t RecNo() const { return recno_; }
  Status RecCount(uint32_t& count);  // records in the file, deleted ones included
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool Found() const { return found_; }
  bool Deleted() const { return buffer_[0] == kDeleted; }

  // Fields by 0-based position; FieldPos gives -1 for an unknown name.
  int FieldPos(std::string_view name) const { return header_.FieldIndex(name); }
  size_t FieldCount() const { return header_.fields.size(); }
  Status FieldGet(size_t i, rt::Value& out);
  Status FieldGetFormatted(size_t i, std::string& out);
  // A numeric field whose bytes are its number as it is shown (blanks, the
  // digits without leading zeros, exactly its decimals): those bytes at
  // `text` (valid until the record changes), and true. False for any other
  // field or form.
  bool NumberAsStored(size_t i, std::string_view& text) const;
  // A character field's text: its bytes in the record when they are ASCII
  // (valid until the record changes), or decoded into `scratch`. False for
  // any other field.
  bool CharacterText(size_t i, std::string& scratch, std::string_view& text) const;
  Status FieldPut(size_t i, const rt::Value& value);

  Status Append();                         // a blank record at the end, made current
  Status Commit();                         // writes the current record's changes
  Status Cancel();                         // drops the current record's changes and re-reads it
  bool Pending() const { return dirty_; }  // changes not yet written

  // Record locks (no-ops on a table open exclusively). RLock(0) locks the
  // current record; a record locked by another user gives EG_LOCK at once.
  Status RLock(uint32_t recno = 0);
  Status Unlock(uint32_t recno = 0);  // 0 = every lock this table holds
  bool Locked(uint32_t recno) const { return locks_.Held(recno); }
  Status Delete();  // marks the current record deleted

  // Index.
  // Creates (or replaces) tag name in the index named after the table and
  // makes it the controlling order. Keys come from the expression compiled
  // through CompileKey, or from evaluator when it cannot be compiled; the
  // expression is stored for other programs. A FOR condition keeps only the
  // records for which it is true; a unique tag keeps the first record of
  // each key.
  Status CreateTag(const std::string& name, const std::string& expression, const KeyEvaluator& evaluator = {},
                   const TagOptions& options = {});
  // Evaluator for an existing tag whose expression the engine cannot read.
  Status SetKeyEvaluator(const std::string& tag, const KeyEvaluator& evaluator);
  // Whether the engine can keep every tag up to date (else writes fail).
  bool TagsMaintainable() const;
  Status SetOrder(const std::string& tag);  // "" = natural order
  std::string OrderName() const;            // "" in natural order
  std::vector<std::string> TagNames() const;
  // Positions on the first record whose key starts with value (character
  // keys) or equals it. Not found: end of file, or with soft on the next
  // greater key. found tells whether the key was there.
  Status Seek(const rt::Value& value, bool soft, bool& found);

 private:
  struct TagState {
    KeyEvaluator evaluator;  // empty when the expression is not understood
    KeyEvaluator condition;  // FOR clause; empty when none or not understood
  };
  // The key a record has in one tag, and whether the tag holds it.
  struct TagKey {
    std::string key;
    bool included = true;
  };

  Status RefreshCount();
  Status Load(uint32_t recno, const std::string* record = nullptr);
  void SetEof();
  bool Hidden(const std::string& record) const;
  Status ReadRecord(uint32_t recno, std::string& out) const;
  Status MemoText(uint32_t block, std::string& text);
  // Key maintenance and tag building (table_keys.cpp).
  Status KeyOf(size_t tag, const std::string& record, TagKey& out);
  Status KeysOf(const std::string& record, std::vector<TagKey>& keys);
  Status TagEntries(const TagState& tag, const KeyFormat& format, const std::string& what,
                    std::vector<CdxEntry>& entries);
  Status ApplyKeys(const std::vector<TagKey>* oldKeys, const std::vector<TagKey>& newKeys, uint32_t recno);
  void CompileTags(const std::map<std::string, TagState>& keep);
  Status RefreshTags(bool& changed);

  std::string Merge(const std::string& onDisk) const;
  Status LockedByOther(uint32_t recno) const;
  // Walks.
  Status CurrentEntry(CdxEntry& entry);
  CdxTree Tree(size_t tag);
  Status VisitEntry(const CdxEntry& e, std::string& record, bool& visible);
  Status IndexStep(bool forward, bool fromEnd, const CdxEntry* from, uint32_t& recno, CdxEntry& at,
                   std::string& record);
  Status IndexSkip(bool forward, uint32_t& recno, CdxEntry& at, std::string& record);
  Status SiblingSkip(bool forward, uint32_t& recno, CdxEntry& at, std::string& record, bool& current);
  Status KeepLeaf(CdxTree& tree, const CdxEntry& e);
  void ForgetReadAhead();
  Status Reload();
  // The next visible record in record order (0 when none); `record` gets its bytes.
  Status NaturalStep(bool forward, uint32_t from, uint32_t& recno, std::string& record);
  Status EndRecord(bool top, uint32_t& recno, CdxEntry& at, std::string& record);
  Status GoEnd(bool top);
  Status EnsureCurrent();
  Status CheckWritable() const;
  std::string CdxPath() const;
  Status OpenIndex();
  Status FollowIndex();

  DbFile dbf_;
  TableLocks locks_{dbf_};
  MemoFile memo_;
  CdxIndex cdx_;
  std::string path_;  // the table file as found on disk
  DbfHeader header_;
  bool shared_ = false, readOnly_ = false;
  std::vector<TagState> tags_;  // parallel to cdx_.tags()
  int order_ = -1;              // controlling tag, -1 = natural order

  uint32_t recno_ = 0;                          // current record; count + 1 at end of file
  std::string buffer_;                          // current record with pending changes
  std::string original_;                        // current record as last read or written
  std::string walked_;                          // the record a skip read, before it is loaded
  std::map<size_t, std::string> pendingMemos_;  // field -> new text (UTF-8)
  bool dirty_ = false;                          // buffer_ or pendingMemos_ differ from disk
  bool eof_ = true, bof_ = true, found_ = false;
  // The record this table wrote last and its keys, which are the old keys
  // of its next write when nobody changed it meanwhile.
  struct WrittenKeys {
    uint32_t recno = 0;
    std::string record;
    std::vector<TagKey> keys;
  } written_;
  CdxEntry entry_;           // index entry of the current record
  bool entryValid_ = false;  // entry_ belongs to recno_ in the current order
  // Read ahead for walks: records in blocks, and the index leaf that holds
  // the current entry (leaf_.index), with the tag and time it was read.
  RecordBlocks block_;
  struct KeptLeaf {
    CdxTree::Leaf leaf;
    size_t index = 0;
    int tag = -1;
    std::chrono::steady_clock::time_point readAt;
  } leaf_;
};

}  // namespace db
