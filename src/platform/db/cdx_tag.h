// A CDX compound index file and the B+ trees in it: the tag directory at
// offset 0 and one tree per tag. Reading, seeking and incremental updates.
// Pages go through a cache (cdx_page_cache.h) and reach the file when the
// lock guard around an update is released (cdx_lock_guard.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cdx_free_list.h"
#include "cdx_lock_guard.h"
#include "cdx_page.h"
#include "cdx_page_cache.h"
#include "file.h"
#include "keys.h"

namespace db {

struct TagInfo {
  std::string name;     // upper case
  uint32_t header = 0;  // offset of the tag's 1024-byte header
  KeyFormat format;     // key type and length
  uint8_t options = 0;  // 0x01 unique, 0x08 FOR clause ...
  bool descending = false;
  std::string expression;  // key expression text as stored
  std::string forExpression;
};

class CdxIndex {
 public:
  // Creates (replaces) an index file holding no tags.
  static Status CreateEmpty(const std::string& path);

  // Opens the file and reads its tag directory. keyType tells the type of
  // a tag's keys from its expression (the tag header does not store it).
  Status Open(const std::string& path, bool readOnly, bool shared,
              const std::function<KeyType(const std::string& expr)>& keyType);
  Status Close();  // writes pages still held, then closes
  bool IsOpen() const { return file_.IsOpen(); }
  DbFile& file() { return file_; }
  const std::string& name() const { return name_; }

  // Tags in the order of their headers in the file (creation order).
  const std::vector<TagInfo>& tags() const { return tags_; }
  int FindTag(std::string_view name) const;  // -1 when absent
  Status ReloadTags();
  // Reads the tag list anew when another user wrote since it was read and
  // the tag directory changed (a tag created or replaced); changed tells
  // whether it did. REQUIRES: a guard.
  Status RefreshTags(bool& changed);

  // Shared use: a reader holds the index lock shared, a writer exclusive,
  // around every tree operation. A writer checks Release(): it writes the
  // changed pages.
  class Guard : public CdxLockGuard {
   public:
    Guard(CdxIndex& index, bool write)
        : CdxLockGuard(index.file_, index.pages_, index.seen_, index.shared_, write) {}
  };

  // Page access (through the cache). Writes are held in memory until the
  // write guard is released (or the index closed).
  Status ReadPage(uint32_t offset, uint8_t* page) { return pages_.Read(offset, page); }
  Status WritePage(uint32_t offset, const uint8_t* page) { return pages_.Write(offset, page); }
  Status AllocPage(uint32_t& offset) { return CdxFreeList(pages_).Alloc(offset); }
  Status FreePage(uint32_t offset) { return CdxFreeList(pages_).Free(offset); }
  Status AppendPages(uint32_t count, uint32_t& offset) { return CdxFreeList(pages_).Append(count, offset); }
  CdxPageCache& pages() { return pages_; }
  uint64_t size() const { return pages_.size(); }
  uint64_t generation() const { return pages_.generation(); }  // changes when the cache is dropped

 private:
  // Closes after a failed open: nothing was written since the open.
  void CloseUnwritten() { (void)Close(); }

  DbFile file_;
  CdxPageCache pages_{file_};
  CdxChangeStamp seen_;
  std::string name_;  // file name for messages
  bool shared_ = false, readOnly_ = false;
  std::vector<TagInfo> tags_;
  uint64_t tagsGeneration_ = 0;  // cache generation the tag list was read in
  std::function<KeyType(const std::string&)> keyType_;
};

// One B+ tree of an index. Entries compare by key (per the key type), then
// by record number.
class CdxTree {
 public:
  CdxTree(CdxIndex& index, uint32_t header, KeyFormat format, uint32_t maxRec)
      : index_(index), header_(header), format_(format), maxRec_(maxRec) {}

  // Each sets *found; false when there is no such entry.
  Status First(CdxEntry& out, bool& found);
  Status Last(CdxEntry& out, bool& found);
  Status Next(const CdxEntry& after, CdxEntry& out, bool& found);   // first entry > after
  Status Prev(const CdxEntry& before, CdxEntry& out, bool& found);  // last entry < before
  // First entry whose key, compared on the length of prefix, is >= prefix.
  Status SeekKey(const std::string& prefix, CdxEntry& out, bool& found);
  // A leaf as a walk keeps it: where it lies, and its entries as read.
  struct Leaf {
    uint32_t offset = 0;
    std::shared_ptr<const CdxNode> node;
  };
  // The leaf that holds entry e, and e's place in it; found is false when
  // the tree does not hold e. A walk steps through the leaf's other entries
  // without going back to the tree.
  Status Locate(const CdxEntry& e, Leaf& leaf, size_t& index, bool& found);
  // The leaf beside `leaf` in key order (forward: the next one), read
  // through the sibling link, so that a walk at the end of a leaf goes on
  // without descending from the root. `current` is false when the tree no
  // longer holds `leaf` as it was read, or when the link does not lead on
  // in key order (the walk then asks Next or Prev); `beside.node` is null
  // when `leaf` is the last (first) one. REQUIRES: the index guard, under
  // which the cache is what the file holds.
  Status Beside(const Leaf& leaf, bool forward, Leaf& beside, bool& current);
  // Every entry in key order.
  Status ForEach(const std::function<void(const CdxEntry&)>& visit);

  Status Insert(const std::string& key, uint32_t rec);
  Status Remove(const std::string& key, uint32_t rec, bool& removed);

  void setMaxRec(uint32_t maxRec) { maxRec_ = maxRec; }

 private:
  struct Step {
    uint32_t offset;
    std::shared_ptr<const CdxNode> node;  // as cached; copied before a change
    size_t index;
  };
  using Less = std::function<bool(const CdxEntry&)>;  // true while an entry is below the target

  int Compare(const CdxEntry& a, const std::string& key, uint32_t rec) const;
  Status Root(uint32_t& root);
  Status SetRoot(uint32_t root);
  Status Read(uint32_t offset, std::shared_ptr<const CdxNode>& node);
  Status Write(uint32_t offset, CdxNode node);
  Status Descend(const Less& below, std::vector<Step>& path, bool useLastWhenBeyond);
  Status FirstFrom(std::vector<Step>& path, const Less& below, CdxEntry& out, bool& found);
  // edit, when given, tells how a leaf changed (only that part is encoded).
  Status Store(std::vector<Step>& path, size_t level, CdxNode node, const LeafEdit* edit = nullptr);
  Status RemoveNode(std::vector<Step>& path, size_t level);
  Status SetSibling(uint32_t offset, bool left, uint32_t value);
  CdxNode Take(Step& st);
  Status Carry(std::vector<Step>& path, size_t level, const CdxEntry& last);
  std::vector<CdxNode> Split(const CdxNode& node) const;
  bool Encode(const CdxNode& node, uint8_t* page) const;  // false when it does not fit

  CdxIndex& index_;
  uint32_t header_;  // offset of this tree's header
  KeyFormat format_;
  uint32_t maxRec_;  // highest record number leaves must hold
};

}  // namespace db
