/*
 * CdxIndex owns the index file, its page cache and the list of tags read from the directory.
 * CdxTree reads and edits one tree through the index: a tag, or the directory whose header is at
 * offset 0. A tree's header page starts with its root offset. Descend walks from the root to a
 * leaf and records a path; queries then follow sibling links along the leaves. An edit changes a
 * leaf, and Store rewrites it, splitting when needed and carrying each node's new last entry to
 * its parent. Each branch entry holds its child's last key and record. Decoded nodes are shared
 * with the cache, and Take detaches one before it is changed.
 */
#include "cdx_tag.h"

#include <algorithm>
#include <cstring>

#include "platform/db/internal/coding.h"

#include "platform/runtime/strings.h"

namespace db {

namespace {
// Bounding the depth turns a loop in child pointers into a corruption error instead of an endless
// descent.
constexpr int kMaxDepth = 64;

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}
}  // namespace

// ---- CdxIndex -------------------------------------------------------------

Status CdxIndex::CreateEmpty(const std::string& path) {
  // A new file has three pages. Page 0 is both the file header and the directory's tag header,
  // page 512 is the second header page, and page 1024 is the empty directory root. Its zeroed
  // free-list head and change counter mean no free pages and no changes yet.
  DbFile f;
  if (Status s = f.Create(path); !s.ok()) return s;
  uint8_t buf[3 * kPageSize] = {};
  PutLe32(buf, 1024);  // directory root
  buf[12] = 10;        // directory keys: tag names of 10 bytes
  buf[14] = 0xE0;      // compound, compact, structural
  buf[15] = 1;
  buf[504] = 1;  // no expressions: empty pool
  buf[506] = 1;
  buf[510] = 1;
  CdxNode root;
  root.attr = kRootNode | kLeafNode;
  // An empty leaf always fits, so the result is not checked.
  EncodeNode(root, 10, ' ', 0, buf + 1024);
  return f.WriteAt(0, buf, sizeof buf);
}

Status CdxIndex::Open(const std::string& path, bool readOnly, bool shared,
                      const std::function<KeyType(const std::string&)>& keyType) {
  // The index open before loses pages it could not write: say so.
  if (Status s = Close(); !s.ok()) return s;
  shared_ = shared;
  readOnly_ = readOnly;
  keyType_ = keyType;
  if (Status s = file_.Open(path, readOnly); !s.ok()) return s;
  name_ = file_.name();
  pages_.Reset(name_, readOnly);
  seen_ = {};
  // Anything shorter cannot hold the two header pages and the directory root.
  if (pages_.size() < 3 * kPageSize) {
    Status s =
        Status::Corrupt(name_, "index file is too short (" + std::to_string(pages_.size()) + " bytes)");
    CloseUnwritten();
    return s;
  }
  uint8_t h[16];
  if (Status s = file_.ReadAt(0, h, sizeof h); !s.ok()) {
    CloseUnwritten();
    return s;
  }
  // The directory's key length must be 10 and the option byte must carry the 0x60 bits.
  if (Le16(h + 12) != 10 || !(h[14] & 0x60)) {
    CloseUnwritten();
    return Status::Corrupt(name_, "not a compound index (bad file header)");
  }
  // A guard that could not start is returned without reading the directory.
  Guard g(*this, false);
  if (!g.status().ok()) return g.status();
  if (Status s = ReloadTags(); !s.ok()) {
    // A reader's release writes nothing: its result is the lock's status,
    // checked above.
    (void)g.Release();
    CloseUnwritten();
    return s;
  }
  return Status::Ok();
}

Status CdxIndex::Close() {
  // A flush failure does not stop the close. The tags and cache are cleared anyway, and the result
  // reports that pages were lost.
  Status s = file_.IsOpen() ? pages_.Flush() : Status::Ok();
  file_.Close();
  tags_.clear();
  pages_.Reset(name_, readOnly_);
  return s;
}

// The name is trimmed and compared without case, and the first matching tag wins. The result is -1
// when no tag matches.
int CdxIndex::FindTag(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (rt::EqualsNoCase(tags_[i].name, rt::Trim(name))) return int(i);
  return -1;
}

Status CdxIndex::ReloadTags() {
  std::vector<TagInfo> tags;
  // Directory record numbers are header offsets, so the file size serves as the highest record
  // number.
  CdxTree directory(*this, 0, {KeyType::Character, 10}, uint32_t(size()));
  std::vector<CdxEntry> entries;
  // All directory entries are collected before any header page is read.
  if (Status s = directory.ForEach([&](const CdxEntry& e) { entries.push_back(e); }); !s.ok()) return s;
  for (const CdxEntry& e : entries) {
    TagInfo t;
    t.name = rt::RTrim(e.key);
    t.header = e.rec;
    uint8_t h[2 * kPageSize];
    if (Status s = ReadPage(t.header, h); !s.ok()) return s;
    if (Status s = ReadPage(t.header + kPageSize, h + kPageSize); !s.ok()) return s;
    int keylen = Le16(h + 12);
    t.options = h[14];
    // The tag counts as descending only when bytes 502 to 503 hold exactly 1.
    t.descending = Le16(h + 502) == 1;
    const char* pool = reinterpret_cast<const char*>(h + 512);
    // The pool is read only within its 512 bytes. The key text ends at the first zero, and the FOR
    // text follows it up to its own zero. A key text of "NAME" gives keyEnd 4, so the FOR text
    // starts at pool + 5 and is bounded by 507 bytes.
    size_t keyEnd = strnlen(pool, 512);
    t.expression.assign(pool, keyEnd);
    if (keyEnd + 1 < 512) t.forExpression.assign(pool + keyEnd + 1, strnlen(pool + keyEnd + 1, 511 - keyEnd));
    KeyType type = keyType_ ? keyType_(t.expression) : KeyType::Character;
    // Numeric and date keys must be 8 bytes and logical keys 1 byte. Any other type accepts the
    // stored length.
    int expected = type == KeyType::Numeric || type == KeyType::Date ? 8
                   : type == KeyType::Logical                        ? 1
                                                                     : keylen;
    if (keylen < 1 || keylen > kMaxKeyLen || keylen != expected)
      return Status::Corrupt(name_, "tag " + t.name + " has key length " + std::to_string(keylen));
    t.format = {type, keylen};
    tags.push_back(std::move(t));
  }
  // tags_ is ordered by header offset, not by name.
  std::sort(tags.begin(), tags.end(), [](const TagInfo& a, const TagInfo& b) { return a.header < b.header; });
  tags_ = std::move(tags);
  // Recording the generation lets RefreshTags skip all work until the cache is dropped or reset.
  tagsGeneration_ = pages_.generation();
  return Status::Ok();
}

// After a drop, only the directory is read. The tag headers are read again only when the set of
// name and header pairs differs from the known one.
Status CdxIndex::RefreshTags(bool& changed) {
  changed = false;
  if (pages_.generation() == tagsGeneration_) return Status::Ok();
  // The directory alone tells whether a tag came or was replaced.
  std::vector<std::pair<std::string, uint32_t>> listed, known;
  CdxTree directory(*this, 0, {KeyType::Character, 10}, uint32_t(size()));
  if (Status s = directory.ForEach([&](const CdxEntry& e) { listed.emplace_back(rt::RTrim(e.key), e.rec); });
      !s.ok())
    return s;
  for (const TagInfo& t : tags_) known.emplace_back(t.name, t.header);
  std::sort(listed.begin(), listed.end());
  // Sorting both lists makes the comparison independent of directory order.
  std::sort(known.begin(), known.end());
  if (listed == known) {
    tagsGeneration_ = pages_.generation();
    return Status::Ok();
  }
  changed = true;
  return ReloadTags();
}

// ---- CdxTree --------------------------------------------------------------

int CdxTree::Compare(const CdxEntry& a, const std::string& key, uint32_t rec) const {
  // Ties on the key are settled by record number, matching SortEntries and the order of keys in
  // every node.
  int c = CompareKeys(format_.type, a.key, key);
  if (c != 0) return c;
  return a.rec < rec ? -1 : a.rec > rec ? 1 : 0;
}

Status CdxTree::Root(uint32_t& root) {
  uint8_t page[kPageSize];
  if (Status s = index_.ReadPage(header_, page); !s.ok()) return s;
  root = Le32(page);
  return Status::Ok();
}

Status CdxTree::SetRoot(uint32_t root) {
  uint8_t page[kPageSize];
  if (Status s = index_.ReadPage(header_, page); !s.ok()) return s;
  PutLe32(page, root);
  return index_.WritePage(header_, page);
}

Status CdxTree::Read(uint32_t offset, std::shared_ptr<const CdxNode>& node) {
  CdxPageCache& pages = index_.pages();
  // A node decoded earlier and still beside its page is reused as it is.
  if ((node = pages.Node(offset))) return Status::Ok();
  uint8_t page[kPageSize];
  if (Status s = pages.Read(offset, page); !s.ok()) return s;
  auto decoded = std::make_shared<CdxNode>();  // non-const: see Take
  if (Status s = DecodeNode(page, offset, format_.length, format_.fill(), index_.name(), *decoded); !s.ok())
    return s;
  // The node is attached to the page the cache has just read, so later Reads of that offset share
  // it.
  pages.KeepNode(offset, decoded);
  node = std::move(decoded);
  return Status::Ok();
}

bool CdxTree::Encode(const CdxNode& node, uint8_t* page) const {
  return EncodeNode(node, format_.length, format_.fill(), maxRec_, page);
}

Status CdxTree::Write(uint32_t offset, CdxNode node) {
  uint8_t page[kPageSize];
  // An overflow is reported as corruption, and nothing reaches the cache.
  if (!Encode(node, page)) return Status::Corrupt(index_.name(), "node at " + Hex(offset) + " overflows");
  return index_.pages().Write(offset, page, std::make_shared<CdxNode>(std::move(node)));
}

// below is true for entries ahead of the target. In a branch, partition_point picks the first
// child whose last entry is not below it: the only subtree that can hold the target. When the
// target lies beyond every entry of a branch, the path either ends on that branch with an index
// equal to its size (useLastWhenBeyond false) or continues into the last child (true), as Insert
// and Prev need.
Status CdxTree::Descend(const Less& below, std::vector<Step>& path, bool useLastWhenBeyond) {
  path.clear();
  uint32_t offset;
  if (Status s = Root(offset); !s.ok()) return s;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Step st{offset, nullptr, 0};
    if (Status s = Read(offset, st.node); !s.ok()) return s;
    const auto& entries = st.node->entries;
    // Entries are in key order, so those below the target come first.
    size_t i = size_t(std::partition_point(entries.begin(), entries.end(), below) - entries.begin());
    st.index = i;
    bool leaf = st.node->IsLeaf();
    // An empty branch has no child to descend into.
    if (!leaf && entries.empty())
      return Status::Corrupt(index_.name(), "branch node at " + Hex(offset) + " is empty");
    if (!leaf && i == entries.size()) {
      if (!useLastWhenBeyond) {
        path.push_back(std::move(st));
        return Status::Ok();
      }
      st.index = i = entries.size() - 1;
    }
    uint32_t child = leaf ? 0 : entries[i].child;
    path.push_back(std::move(st));
    if (leaf) return Status::Ok();
    offset = child;
  }
  return Status::Corrupt(index_.name(),
                         "index tree is deeper than " + std::to_string(kMaxDepth) + " levels (a loop)");
}

// A path ending on a branch means the target lies beyond every key. A leaf whose entries all lie
// below the target sends the search along its right siblings to the first entry that does not.
Status CdxTree::FirstFrom(std::vector<Step>& path, const Less& below, CdxEntry& out, bool& found) {
  found = false;
  const Step& st = path.back();
  if (!st.node->IsLeaf()) return Status::Ok();  // beyond the last key
  if (st.index < st.node->entries.size()) {
    out = st.node->entries[st.index];
    found = true;
    return Status::Ok();
  }
  uint32_t next = st.node->right;
  // At most one step per page of the file is allowed, so a loop in the sibling links ends the
  // scan.
  for (uint64_t guard = index_.size() / kPageSize; next != kNoPage && guard > 0; --guard) {
    std::shared_ptr<const CdxNode> node;
    if (Status s = Read(next, node); !s.ok()) return s;
    for (const auto& e : node->entries) {
      if (!below(e)) {
        out = e;
        found = true;
        return Status::Ok();
      }
    }
    next = node->right;
  }
  return Status::Ok();
}

Status CdxTree::First(CdxEntry& out, bool& found) {
  std::vector<Step> path;
  // Nothing counts as below, so the descent reaches the leftmost leaf at index 0.
  auto below = [](const CdxEntry&) { return false; };
  if (Status s = Descend(below, path, false); !s.ok()) return s;
  return FirstFrom(path, below, out, found);
}

Status CdxTree::Next(const CdxEntry& after, CdxEntry& out, bool& found) {
  std::vector<Step> path;
  // Using <= 0 skips the entry equal to after, so the scan moves strictly forward.
  auto below = [&](const CdxEntry& e) { return Compare(e, after.key, after.rec) <= 0; };
  if (Status s = Descend(below, path, false); !s.ok()) return s;
  if (Status s = FirstFrom(path, below, out, found); !s.ok()) return s;
  // A tree whose keys are out of order could send a scan round in circles.
  if (found && Compare(out, after.key, after.rec) <= 0)
    return Status::Corrupt(index_.name(), "index keys are out of order");
  return Status::Ok();
}

Status CdxTree::SeekKey(const std::string& prefix, CdxEntry& out, bool& found) {
  std::vector<Step> path;
  auto below = [&](const CdxEntry& e) {
    // Only the first prefix.size() bytes of each key are compared. For example, "SM" finds the
    // first key that starts with "SM", or failing that the first key after it.
    return CompareKeys(format_.type, std::string_view(e.key).substr(0, prefix.size()), prefix) < 0;
  };
  if (Status s = Descend(below, path, false); !s.ok()) return s;
  return FirstFrom(path, below, out, found);
}

// Found only when both the key bytes and the record number match exactly. The leaf's offset and
// node pointer are returned for later calls to Beside.
Status CdxTree::Locate(const CdxEntry& e, Leaf& leaf, size_t& index, bool& found) {
  found = false;
  std::vector<Step> path;
  if (Status s = Descend([&](const CdxEntry& x) { return Compare(x, e.key, e.rec) < 0; }, path, false);
      !s.ok())
    return s;
  const Step& st = path.back();
  if (!st.node->IsLeaf() || st.index >= st.node->entries.size()) return Status::Ok();
  const CdxEntry& at = st.node->entries[st.index];
  if (at.rec != e.rec || at.key != e.key) return Status::Ok();
  leaf = {st.offset, st.node};
  index = st.index;
  found = true;
  return Status::Ok();
}

Status CdxTree::Beside(const Leaf& leaf, bool forward, Leaf& beside, bool& current) {
  beside = {};
  current = false;
  // A node changed by anyone since is cached anew: another object.
  std::shared_ptr<const CdxNode> now;
  if (Status s = Read(leaf.offset, now); !s.ok()) return s;
  // A rewritten or dropped leaf comes back from Read as a different object. current then stays
  // false, and the caller must find the entry again from the root.
  if (now != leaf.node || !now->IsLeaf()) return Status::Ok();
  current = true;
  const uint32_t next = forward ? now->right : now->left;
  if (next == kNoPage) return Status::Ok();
  if (Status s = Read(next, beside.node); !s.ok()) return s;
  beside.offset = next;
  // A link to a node that is no leaf, or that goes back in key order, is
  // left to Next and Prev, which find their way from the root.
  const auto& entries = beside.node->entries;
  bool sound = beside.node->IsLeaf();
  if (sound && !now->entries.empty() && !entries.empty()) {
    const CdxEntry& edge = forward ? now->entries.back() : now->entries.front();
    // The neighbour's nearest entry must lie strictly beyond the current leaf's edge entry, in the
    // direction of travel.
    const int order = Compare(forward ? entries.front() : entries.back(), edge.key, edge.rec);
    sound = forward ? order > 0 : order < 0;
  }
  if (!sound) {
    beside = {};
    current = false;
  }
  return Status::Ok();
}

Status CdxTree::Last(CdxEntry& out, bool& found) {
  CdxEntry beyond;
  // An empty key with record kNoPage is the pair that Prev takes to mean the end of the tree.
  beyond.rec = kNoPage;
  return Prev(beyond, out, found);
}

Status CdxTree::Prev(const CdxEntry& before, CdxEntry& out, bool& found) {
  found = false;
  std::vector<Step> path;
  bool toEnd = before.key.empty() && before.rec == kNoPage;  // Last()
  auto below = [&](const CdxEntry& e) { return toEnd || Compare(e, before.key, before.rec) < 0; };
  // Descending into the last child makes a target beyond every key land on the last leaf at index
  // == size. Entry size - 1 is then the last entry.
  if (Status s = Descend(below, path, true); !s.ok()) return s;
  const Step& st = path.back();
  auto take = [&](const CdxEntry& e) {
    out = e;
    found = true;
    // The entry found must lie strictly before the target unless the search goes to the end.
    if (!toEnd && Compare(out, before.key, before.rec) >= 0)
      return Status::Corrupt(index_.name(), "index keys are out of order");
    return Status::Ok();
  };
  // At leaf index 3, entry 2 is the last entry below the target.
  if (st.index > 0) return take(st.node->entries[st.index - 1]);
  uint32_t prev = st.node->left;
  for (uint64_t guard = index_.size() / kPageSize; prev != kNoPage && guard > 0; --guard) {
    std::shared_ptr<const CdxNode> node;
    if (Status s = Read(prev, node); !s.ok()) return s;
    // Empty left siblings are passed over.
    if (!node->entries.empty()) return take(node->entries.back());
    prev = node->left;
  }
  return Status::Ok();
}

Status CdxTree::ForEach(const std::function<void(const CdxEntry&)>& visit) {
  std::vector<Step> path;
  if (Status s = Descend([](const CdxEntry&) { return false; }, path, false); !s.ok()) return s;
  uint32_t offset = path.back().offset;
  std::shared_ptr<const CdxNode> node = path.back().node;
  // One more step than there are pages allows every leaf to be visited once. A chain still going
  // after that has a loop.
  for (uint64_t guard = index_.size() / kPageSize + 1; guard > 0; --guard) {
    if (!node->IsLeaf())
      return Status::Corrupt(index_.name(), "leaf chain reaches a branch node at " + Hex(offset));
    for (const auto& e : node->entries) visit(e);
    if (node->right == kNoPage) return Status::Ok();
    offset = node->right;
    if (Status s = Read(offset, node); !s.ok()) return s;
  }
  return Status::Corrupt(index_.name(), "leaf chain has a loop");
}

// Tries 2, 3, and more equal parts until every piece encodes. Pieces keep the leaf bit and lose
// the root bit. The result is empty when not even one entry per part fits.
std::vector<CdxNode> CdxTree::Split(const CdxNode& node) const {
  size_t n = node.entries.size();
  uint8_t page[kPageSize];
  for (size_t parts = 2; parts <= n; ++parts) {
    std::vector<CdxNode> pieces;
    bool ok = true;
    for (size_t p = 0; p < parts && ok; ++p) {
      CdxNode piece;
      piece.attr = uint16_t(node.attr & ~kRootNode);
      // Ten entries in three parts give entries 0 to 2, 3 to 5 and 6 to 9.
      size_t from = n * p / parts, to = n * (p + 1) / parts;
      piece.entries.assign(node.entries.begin() + long(from), node.entries.begin() + long(to));
      ok = !piece.entries.empty() && Encode(piece, page);
      pieces.push_back(std::move(piece));
    }
    if (ok) return pieces;
  }
  return {};
}

Status CdxTree::SetSibling(uint32_t offset, bool left, uint32_t value) {
  uint8_t page[kPageSize];
  if (Status s = index_.ReadPage(offset, page); !s.ok()) return s;
  PutLe32(page + (left ? 4 : 8), value);
  return index_.WritePage(offset, page);  // the decoded node goes with the old page
}

// The node of st to change. The cache lets go of it, so it is moved out
// when nobody else holds it (every cached node is made non-const), else copied.
CdxNode CdxTree::Take(Step& st) {
  index_.pages().KeepNode(st.offset, nullptr);
  // st.node is empty afterwards, so the step no longer holds the node.
  std::shared_ptr<const CdxNode> node = std::move(st.node);
  if (node.use_count() == 1) return std::move(const_cast<CdxNode&>(*node));
  return *node;
}

// The parent of path[level] learns that the node's last entry is now last.
Status CdxTree::Carry(std::vector<Step>& path, size_t level, const CdxEntry& last) {
  if (level == 0) return Status::Ok();
  Step& parent = path[level - 1];
  const CdxEntry& up = parent.node->entries[parent.index];
  // A parent that already holds this last entry is not rewritten, and the carry stops there.
  if (up.key == last.key && up.rec == last.rec) return Status::Ok();
  CdxNode changed = Take(parent);
  changed.entries[parent.index].key = last.key;
  changed.entries[parent.index].rec = last.rec;
  return Store(path, level - 1, std::move(changed));
}

// Writes node, the new content of path[level], splitting it when it does
// not fit, and carries the change up the path.
Status CdxTree::Store(std::vector<Step>& path, size_t level, CdxNode node, const LeafEdit* edit) {
  const uint32_t offset = path[level].offset;
  uint8_t page[kPageSize];
  bool fits;
  uint8_t old[kPageSize];
  // When the current page bytes cannot be read, the whole node is encoded.
  if (edit && index_.ReadPage(offset, old).ok())  // only the edited entries are encoded anew
    fits = EncodeLeafEdit(old, *edit, node, format_.length, format_.fill(), maxRec_, page);
  else
    fits = Encode(node, page);
  if (fits) {
    // The last entry is taken before the node is moved into the cache.
    CdxEntry last = node.entries.empty() ? CdxEntry{} : node.entries.back();
    bool empty = node.entries.empty();
    std::shared_ptr<const CdxNode> stored = std::make_shared<CdxNode>(std::move(node));
    path[level].node = stored;
    if (Status s = index_.pages().Write(offset, page, std::move(stored)); !s.ok()) return s;
    // An empty node reaches here only as the root, which has no parent to carry to.
    return empty ? Status::Ok() : Carry(path, level, last);
  }
  std::vector<CdxNode> pieces = Split(node);
  if (pieces.empty()) return Status::Corrupt(index_.name(), "node at " + Hex(offset) + " cannot be split");
  // The first piece keeps the node's page, so the parent's child offset for it stays valid.
  std::vector<uint32_t> offsets{offset};
  for (size_t i = 1; i < pieces.size(); ++i) {
    uint32_t off;
    if (Status s = index_.AllocPage(off); !s.ok()) return s;
    offsets.push_back(off);
  }
  pieces.front().left = node.left;
  pieces.back().right = node.right;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    pieces[i].right = offsets[i + 1];
    pieces[i + 1].left = offsets[i];
  }
  // Only the old right neighbour's left link changes. The left neighbour still points to the first
  // piece's page.
  if (node.right != kNoPage)
    if (Status s = SetSibling(node.right, true, offsets.back()); !s.ok()) return s;
  std::vector<CdxEntry> ups;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Each parent entry carries its piece's last key and record and the piece's page offset.
    ups.push_back({pieces[i].entries.back().key, pieces[i].entries.back().rec, offsets[i]});
    if (Status s = Write(offsets[i], std::move(pieces[i])); !s.ok()) return s;
  }
  // Splitting the root adds a level: a new branch root above the pieces, recorded in the tree
  // header.
  if (level == 0) {
    CdxNode root;
    root.attr = kRootNode;
    root.entries = std::move(ups);
    uint32_t rootOffset;
    if (Status s = index_.AllocPage(rootOffset); !s.ok()) return s;
    if (Status s = Write(rootOffset, std::move(root)); !s.ok()) return s;
    return SetRoot(rootOffset);
  }
  Step& parent = path[level - 1];
  CdxNode changed = Take(parent);
  auto& pe = changed.entries;
  // The parent's entry for the split node now points to the first piece, and entries for the
  // others follow it in order.
  pe[parent.index] = ups[0];
  pe.insert(pe.begin() + long(parent.index) + 1, ups.begin() + 1, ups.end());
  return Store(path, level - 1, std::move(changed));
}

Status CdxTree::Insert(const std::string& key, uint32_t rec) {
  // Keys must already be padded to the tag's full key length.
  if (int(key.size()) != format_.length)
    return Status::Error(rt::EG_DATAWIDTH, index_.name() + ": key of wrong length");
  std::vector<Step> path;
  // A key beyond every entry is inserted at the end of the last leaf.
  if (Status s = Descend([&](const CdxEntry& e) { return Compare(e, key, rec) < 0; }, path, true); !s.ok())
    return s;
  Step& leaf = path.back();
  const auto& entries = leaf.node->entries;
  // An entry with the same key and record number is already present, so nothing changes.
  if (leaf.index < entries.size() && Compare(entries[leaf.index], key, rec) == 0) return Status::Ok();
  LeafEdit edit{leaf.index, 1, 0};
  CdxNode changed = Take(leaf);
  changed.entries.insert(changed.entries.begin() + long(edit.at), CdxEntry{key, rec, 0});
  return Store(path, path.size() - 1, std::move(changed), &edit);
}

Status CdxTree::Remove(const std::string& key, uint32_t rec, bool& removed) {
  removed = false;
  std::vector<Step> path;
  // A key beyond every entry leaves the path on a branch, which counts as not found.
  if (Status s = Descend([&](const CdxEntry& e) { return Compare(e, key, rec) < 0; }, path, false); !s.ok())
    return s;
  Step& leaf = path.back();
  const auto& entries = leaf.node->entries;
  if (!leaf.node->IsLeaf() || leaf.index >= entries.size() || Compare(entries[leaf.index], key, rec) != 0)
    return Status::Ok();
  removed = true;
  size_t level = path.size() - 1;
  // When a non-root leaf loses its only entry, the whole node is taken out rather than stored
  // empty.
  if (entries.size() == 1 && level > 0) return RemoveNode(path, level);
  LeafEdit edit{leaf.index, 0, 1};
  CdxNode changed = Take(leaf);
  changed.entries.erase(changed.entries.begin() + long(edit.at));
  return Store(path, level, std::move(changed), &edit);
}

// Takes the empty node path[level] out of its level and its parent.
Status CdxTree::RemoveNode(std::vector<Step>& path, size_t level) {
  const Step& st = path[level];
  // The node's neighbours are linked to each other and its page goes to the free list before the
  // parent's entry is dropped.
  uint32_t left = st.node->left, right = st.node->right;
  if (left != kNoPage)
    if (Status s = SetSibling(left, false, right); !s.ok()) return s;
  if (right != kNoPage)
    if (Status s = SetSibling(right, true, left); !s.ok()) return s;
  if (Status s = index_.FreePage(st.offset); !s.ok()) return s;
  Step& parent = path[level - 1];
  if (parent.node->entries.size() > 1) {
    CdxNode changed = Take(parent);
    changed.entries.erase(changed.entries.begin() + long(parent.index));
    // The parent's last entry may have changed: Store carries it upward.
    if (parent.index > 0) --parent.index;
    return Store(path, level - 1, std::move(changed));
  }
  // The root lost its only child, so it becomes an empty leaf in its own page.
  if (level - 1 == 0) {
    CdxNode root;  // the tree is empty again
    root.attr = kRootNode | kLeafNode;
    return Store(path, 0, std::move(root));
  }
  // A parent whose only child is gone is taken out in the same way, one level further up.
  return RemoveNode(path, level - 1);
}

}  // namespace db
