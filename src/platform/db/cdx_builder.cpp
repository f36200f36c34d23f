/*
 * Builds one tag of a compound index in a single pass from entries already ordered by key and then
 * record number, as SortEntries leaves them. The entries are packed into leaves, then into branch
 * levels until one node is left. All node pages are appended as one run and linked to their
 * siblings and children. Each node is encoded and written, then the two-page tag header with its
 * expression pool. Finally the tag name goes into the directory tree, replacing any tag of that
 * name, and the tag list is read anew.
 */
#include "platform/db/internal/cdx_builder.h"

#include <algorithm>
#include <cstring>

#include "platform/db/internal/coding.h"

#include "platform/runtime/strings.h"

namespace db {

namespace {
// A name has 1 to 10 characters, starts with a letter and holds only letters, digits and '_'. For
// example "ORDER_NO" passes and "1ST" fails. Ten is the width of a directory key, so any valid
// name fits once padded.
bool ValidTagName(const std::string& n) {
  if (n.empty() || n.size() > 10 || !std::isalpha(uint8_t(n[0]))) return false;
  return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; });
}

// Groups entries into consecutive nodes that each fit in a page.
std::vector<CdxNode> PackLevel(std::vector<CdxEntry>&& entries, bool leaf, const KeyFormat& fmt,
                               uint32_t maxRec) {
  // A branch level is cut into runs of BranchCapacity entries. For a key length of 10 that is 500
  // / 18 = 27 entries per node. Attribute 0 marks a branch, which has neither the root bit nor the
  // leaf bit.
  std::vector<CdxNode> nodes;
  if (!leaf) {
    size_t cap = size_t(BranchCapacity(fmt.length));
    for (size_t i = 0; i < entries.size(); i += cap) {
      CdxNode n;
      n.attr = 0;
      n.entries.assign(std::make_move_iterator(entries.begin() + long(i)),
                       std::make_move_iterator(entries.begin() + long(std::min(entries.size(), i + cap))));
      nodes.push_back(std::move(n));
    }
    return nodes;
  }
  // Same entry size rule as the encoder: B from the highest record number.
  int D = 0;
  // D is the bit length of the key length, and R starts at 24 - 2D bits of record number in 3
  // bytes. Each extra byte adds 8 record bits until the highest record fits or R reaches 32. For
  // example, a key length of 10 gives D = 4 and R = 16, and a highest record of 70000 gives B = 4
  // and R = 24.
  for (unsigned k = unsigned(fmt.length); k; k >>= 1) ++D;
  int B = 3, R = 24 - 2 * D;
  // The layout must also hold the largest record number among the entries themselves, not only the
  // caller's bound.
  for (const auto& e : entries) maxRec = std::max(maxRec, e.rec);
  while (R < 32 && uint64_t(maxRec) > (uint64_t(1) << R) - 1) {
    ++B;
    R += 8;
  }
  uint8_t fill = fmt.fill();
  CdxNode cur;
  int used = 0, prevTrail = 0;
  for (auto& e : entries) {
    int trail = 0;
    // Trailing fill bytes are stored as a count rather than as text, so they cost no bytes in the
    // leaf.
    for (auto it = e.key.rbegin(); it != e.key.rend() && uint8_t(*it) == fill; ++it) ++trail;
    int dup = 0;
    if (!cur.entries.empty()) {
      const std::string& prev = cur.entries.back().key;
      // The shared prefix is capped so that the duplicate and trailing counts together never
      // exceed the key length, which is the same cap the encoder uses.
      int cap = fmt.length - std::max(trail, prevTrail);
      while (dup < cap && e.key[size_t(dup)] == prev[size_t(dup)]) ++dup;
    }
    // An entry costs its packed bytes plus the text that is neither shared with the key before it
    // nor trailing fill.
    int size = B + fmt.length - dup - trail;
    // A leaf holds 488 bytes of entries and texts. A node is closed only when it already has an
    // entry, so every node gets at least one. The entry that opens the next node has no key before
    // it, so its size is taken again without a duplicate count.
    if (!cur.entries.empty() && used + size > 488) {
      nodes.push_back(std::move(cur));
      cur = CdxNode{};
      used = 0;
      size = B + fmt.length - trail;
    }
    used += size;
    prevTrail = trail;
    cur.entries.push_back(std::move(e));
  }
  // The last node is always pushed. An empty entry list therefore yields one empty leaf, which
  // becomes the root of an empty tag.
  nodes.push_back(std::move(cur));
  return nodes;
}
}  // namespace

// Equal keys are ordered by record number, the same order that CdxTree::Compare uses when it
// searches the tree.
void SortEntries(std::vector<CdxEntry>& entries, KeyType type) {
  std::sort(entries.begin(), entries.end(), [type](const CdxEntry& a, const CdxEntry& b) {
    int c = CompareKeys(type, a.key, b.key);
    return c != 0 ? c < 0 : a.rec < b.rec;
  });
}

Status BuildTag(CdxIndex& index, const TagSpec& spec, std::vector<CdxEntry>& entries, uint32_t maxRec) {
  std::string name = rt::Upper(rt::Trim(spec.name));
  if (!ValidTagName(name))
    return Status::Error(rt::EG_CREATE, index.name() + ": invalid tag name \"" + spec.name + "\"");
  // The two texts together are capped at 500 characters, so both of them and their terminating
  // zeros fit in the 512-byte pool of the second header page.
  if (spec.expression.empty() || spec.expression.size() + spec.forExpression.size() > 500)
    return Status::Error(rt::EG_CREATE,
                         index.name() + ": tag " + name + " needs a key expression of 1 to 500 characters");
  if (spec.format.length < 1 || spec.format.length > kMaxKeyLen)
    return Status::Error(rt::EG_CREATE, index.name() + ": tag " + name + " has an impossible key length");
  // std::unique drops only adjacent equals, which is why sorted input is needed. Of each run of
  // equal keys the first survives, and in sorted order that is the lowest record number.
  if (spec.unique) {
    auto same = [&](const CdxEntry& a, const CdxEntry& b) {
      return CompareKeys(spec.format.type, a.key, b.key) == 0;
    };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
  }
  uint32_t header;
  // The two header pages are taken before any node page.
  if (Status s = index.AppendPages(2, header); !s.ok()) return s;

  // Levels from the leaves up; the level with one node is the root.
  std::vector<std::vector<CdxNode>> levels;
  // The caller's entries have their contents moved into the leaves.
  levels.push_back(PackLevel(std::move(entries), true, spec.format, maxRec));
  while (levels.back().size() > 1) {
    std::vector<CdxEntry> ups;
    // Each entry one level up carries the last key and record of one node below it, in node order.
    // Its child offset is filled in later.
    for (const auto& n : levels.back()) ups.push_back({n.entries.back().key, n.entries.back().rec, 0});
    levels.push_back(PackLevel(std::move(ups), false, spec.format, maxRec));
  }
  size_t pages = 0;
  for (const auto& l : levels) pages += l.size();
  uint32_t first;
  // The nodes of every level, leaves first, occupy one contiguous run of pages. A node's page is
  // therefore first plus its position in that order times kPageSize.
  if (Status s = index.AppendPages(uint32_t(pages), first); !s.ok()) return s;
  uint32_t next = first;
  for (auto& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      // Sibling links point to the neighbouring pages in the run. The first and last node of each
      // level get kNoPage, so links never cross from one level to the next.
      level[i].left = i == 0 ? kNoPage : next - kPageSize;
      level[i].right = i + 1 == level.size() ? kNoPage : next + kPageSize;
      next += kPageSize;
    }
  }
  // The top level has exactly one node. When the tree has a single leaf, that leaf carries both
  // the root bit and the leaf bit.
  levels.back().front().attr |= kRootNode;
  // Children of each branch entry: the nodes of the level below, in order.
  uint32_t levelStart = first;
  for (size_t l = 0; l + 1 < levels.size(); ++l) {
    // The entries of level l + 1 were made one per node of level l, in order. So the nth branch
    // entry points to the nth node of level l. For example, three leaves at first, first + 512 and
    // first + 1024 give their parent's entries exactly those child offsets.
    uint32_t child = levelStart;
    for (auto& n : levels[l + 1])
      for (auto& e : n.entries) {
        e.child = child;
        child += kPageSize;
      }
    levelStart += uint32_t(levels[l].size()) * kPageSize;
  }
  uint32_t offset = first;
  uint8_t page[kPageSize];
  for (const auto& level : levels) {
    for (const auto& n : level) {
      // Encoding recomputes each leaf's layout from its own entries, and a node that does not fit
      // is reported as corruption.
      if (!EncodeNode(n, spec.format.length, spec.format.fill(), maxRec, page))
        return Status::Corrupt(index.name(), "tag " + name + ": node does not fit a page");
      if (Status s = index.WritePage(offset, page); !s.ok()) return s;
      offset += kPageSize;
    }
  }
  // The top level was written last and has one node, so the root is the last page written.
  uint32_t root = offset - kPageSize;

  uint8_t h[2 * kPageSize] = {};
  // The root offset goes at byte 0, the key length at 12, and the option byte at 14: 0x60 plus
  // 0x01 for unique and 0x08 when there is a FOR condition. ReloadTags reads these same places
  // back.
  PutLe32(h, root);
  PutLe16(h + 12, uint16_t(spec.format.length));
  h[14] = uint8_t(0x60 | (spec.unique ? 0x01 : 0) | (spec.forExpression.empty() ? 0 : 0x08));
  h[15] = 1;
  // Expression pool: the key text, 0, the FOR text, 0.
  uint16_t exprLen = uint16_t(spec.expression.size() + 1);
  PutLe16(h + 504, exprLen);
  PutLe16(h + 506, uint16_t(spec.forExpression.size() + 1));
  PutLe16(h + 510, exprLen);
  std::memcpy(h + 512, spec.expression.data(), spec.expression.size());
  std::memcpy(h + 512 + exprLen, spec.forExpression.data(), spec.forExpression.size());
  if (Status s = index.WritePage(header, h); !s.ok()) return s;
  if (Status s = index.WritePage(header + kPageSize, h + kPageSize); !s.ok()) return s;

  // The directory is the tree whose header is at offset 0, with 10-byte names as keys and tag
  // header offsets as record numbers. That is why the file size serves as the highest record
  // number.
  CdxTree directory(index, 0, {KeyType::Character, 10}, uint32_t(index.size()));
  std::string key = rt::PadR(name, 10);
  // Removing the old directory entry first keeps each name mapped to a single header.
  if (int old = index.FindTag(name); old >= 0) {
    bool removed;
    if (Status s = directory.Remove(key, index.tags()[size_t(old)].header, removed); !s.ok()) return s;
  }
  if (Status s = directory.Insert(key, header); !s.ok()) return s;
  // The tag list is rebuilt from the directory so that it includes the new header.
  return index.ReloadTags();
}

}  // namespace db
