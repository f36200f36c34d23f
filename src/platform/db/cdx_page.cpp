/*
 * Converts between 512-byte pages and CdxNode. Every node starts with a 12-byte header:
 * attributes, entry count, and the left and right sibling offsets. A branch follows it with
 * entries of key length + 8 bytes: the key, a big-endian record number and a big-endian child
 * offset. A leaf keeps its free space, masks and bit counts in bytes 12 to 23, and packed entries
 * from byte 24 upward. Its key texts grow downward from the page end. EncodeNode and
 * EncodeLeafEdit share LayoutFor and EncodeEntries, so both pack a given entry the same way.
 */
#include "cdx_page.h"

#include <algorithm>
#include <cstring>

#include "platform/db/internal/coding.h"

namespace db {

namespace {
// 488 is 512 minus the 24 bytes of header and leaf fields.
constexpr int kLeafArea = 488;  // bytes for entries and texts below the leaf header

int BitLength(unsigned v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

Status Damaged(const std::string& file, uint32_t offset, const std::string& what) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%X", offset);
  return Status::Corrupt(file, std::string("index page ") + buf + " is damaged (" + what + ")");
}
}  // namespace

// 500 is what remains below the 12-byte header. For example, a key length of 10 gives 500 / 18 =
// 27 entries.
int BranchCapacity(int keylen) { return 500 / (keylen + 8); }

Status DecodeNode(const uint8_t* p, uint32_t offset, int keylen, uint8_t fill, const std::string& file,
                  CdxNode& out) {
  out.attr = Le16(p);
  int nkeys = Le16(p + 2);
  out.left = Le32(p + 4);
  out.right = Le32(p + 8);
  out.entries.clear();
  // Only the root bit (1) and the leaf bit (2) are defined, so any higher value means damage.
  if (out.attr > 3) return Damaged(file, offset, "attributes " + std::to_string(out.attr));
  if (!out.IsLeaf()) {
    if (nkeys * (keylen + 8) > 500) return Damaged(file, offset, std::to_string(nkeys) + " branch entries");
    out.entries.resize(size_t(nkeys));
    const uint8_t* e = p + 12;
    for (auto& entry : out.entries) {
      entry.key.assign(reinterpret_cast<const char*>(e), size_t(keylen));
      entry.rec = Be32(e + keylen);
      entry.child = Be32(e + keylen + 4);
      e += keylen + 8;
    }
    return Status::Ok();
  }
  // Bytes 20 to 23 hold the record, duplicate and trailing bit counts and the entry size. The
  // three counts must fill the B bytes exactly.
  int R = p[20], D = p[21], T = p[22], B = p[23];
  if (B < 1 || B > 8 || R + D + T != 8 * B || R < 1 || R > 32 || D > 16 || T > 16)
    return Damaged(file, offset, "leaf entry layout");
  if (nkeys * B > kLeafArea) return Damaged(file, offset, std::to_string(nkeys) + " leaf entries");
  if (keylen < 0 || keylen > int(kPageSize))
    return Damaged(file, offset, "key length " + std::to_string(keylen));
  uint64_t recMask = (uint64_t(1) << R) - 1, dupMask = (uint64_t(1) << D) - 1,
           trailMask = (uint64_t(1) << T) - 1;
  // Texts are read from the page end downward, and each entry's text lies just below the text of
  // the entry before it.
  int pos = int(kPageSize);
  // The packed entries end at floor, so any text reaching below it would overlap them.
  int floor = 24 + nkeys * B;
  // Each key is the one before up to its duplicate count, its own bytes,
  // then fill: built in place over the one before.
  char key[kPageSize];
  std::memset(key, fill, size_t(keylen));
  out.entries.resize(size_t(nkeys));
  for (int i = 0; i < nkeys; ++i) {
    uint64_t v = 0;
    // The B bytes of an entry form a little-endian value.
    for (int b = B - 1; b >= 0; --b) v = v << 8 | p[24 + i * B + b];
    // The first entry has no key before it, so its duplicate count is taken as 0 whatever is
    // stored.
    int dup = i == 0 ? 0 : int((v >> R) & dupMask);
    int trail = int((v >> (R + D)) & trailMask);
    int n = keylen - dup - trail;
    if (n < 0) return Damaged(file, offset, "entry " + std::to_string(i) + " is longer than the key");
    pos -= n;
    if (pos < floor) return Damaged(file, offset, "key texts overlap the entries");
    CdxEntry& e = out.entries[size_t(i)];
    e.rec = uint32_t(v & recMask);
    // The key buffer still holds the previous key, so the first dup bytes are already in place.
    std::memcpy(key + dup, p + pos, size_t(n));
    std::memset(key + dup + n, fill, size_t(trail));
    e.key.assign(key, size_t(keylen));
  }
  return Status::Ok();
}

namespace {
// How a leaf packs its entries: B bytes each, R bits of record number, D of
// duplicate count, T of trailing count.
struct LeafLayout {
  int B, R, D, T;
};

// Uses the same rule as PackLevel in the builder. For a key length of 240, D = 8 and R starts at
// 8. A highest record of 300 then needs B = 4 (R = 16), and R reaches its limit of 32 at B = 6.
LeafLayout LayoutFor(const CdxNode& node, int keylen, uint32_t maxRec) {
  for (const auto& e : node.entries) maxRec = std::max(maxRec, e.rec);
  int D = BitLength(unsigned(keylen));
  LeafLayout l{3, 24 - 2 * D, D, D};
  while (l.R < 32 && uint64_t(maxRec) > (uint64_t(1) << l.R) - 1) {
    ++l.B;
    l.R += 8;
  }
  return l;
}

void PutHeader(const CdxNode& node, uint8_t* p) {
  PutLe16(p, node.attr);
  PutLe16(p + 2, uint16_t(node.entries.size()));
  PutLe32(p + 4, node.left);
  PutLe32(p + 8, node.right);
}

// The footer stores the free bytes of the leaf area, the record, duplicate and trailing masks, and
// the four sizes that DecodeNode checks.
void PutLeafFooter(const LeafLayout& l, int used, uint8_t* p) {
  PutLe16(p + 12, uint16_t(kLeafArea - used));
  PutLe32(p + 14, uint32_t((uint64_t(1) << l.R) - 1));
  p[18] = uint8_t((1u << l.D) - 1);
  p[19] = uint8_t((1u << l.T) - 1);
  p[20] = uint8_t(l.R);
  p[21] = uint8_t(l.D);
  p[22] = uint8_t(l.T);
  p[23] = uint8_t(l.B);
}

// Encodes leaf entries [from, to) after those before them, which left the
// key texts starting at pos and used bytes of the leaf area.
bool EncodeEntries(const CdxNode& node, size_t from, size_t to, int keylen, uint8_t fill, const LeafLayout& l,
                   uint8_t* p, int& pos, int& used) {
  auto trailing = [&](const char* key) {
    int trail = 0;
    while (trail < keylen && uint8_t(key[keylen - 1 - trail]) == fill) ++trail;
    return trail;
  };
  // When encoding starts mid-node, the entry just before from supplies the shared prefix.
  const char* prev = from > 0 ? node.entries[from - 1].key.data() : nullptr;
  int prevTrail = prev ? trailing(prev) : 0;
  uint8_t* packed = p + 24 + from * size_t(l.B);
  for (size_t i = from; i < to; ++i) {
    const CdxEntry& entry = node.entries[i];
    const char* key = entry.key.data();
    int trail = trailing(key);
    int dup = 0;
    if (prev) {
      // The cap keeps dup + trail at or below keylen, so n is never negative.
      int cap = keylen - std::max(trail, prevTrail);
      while (dup < cap && key[dup] == prev[dup]) ++dup;
    }
    int n = keylen - dup - trail;
    used += l.B + n;
    // The check runs before any bytes are written. Because used stays at or below 488, the texts
    // never run down into the packed entries.
    if (used > kLeafArea) return false;
    pos -= n;
    std::memcpy(p + pos, key + dup, size_t(n));
    // The record number takes the low R bits, the duplicate count the next D bits and the trailing
    // count the next T bits. With R = 16 and D = 4, record 5, dup 3 and trail 2 pack as 5 | 3 <<
    // 16 | 2 << 20.
    uint64_t v = uint64_t(entry.rec) | uint64_t(dup) << l.R | uint64_t(trail) << (l.R + l.D);
    for (int b = 0; b < l.B; ++b) packed[b] = uint8_t(v >> (8 * b));
    packed += l.B;
    prev = key;
    prevTrail = trail;
  }
  return true;
}
}  // namespace

bool EncodeNode(const CdxNode& node, int keylen, uint8_t fill, uint32_t maxRec, uint8_t* p) {
  std::memset(p, 0, kPageSize);
  PutHeader(node, p);
  if (!node.IsLeaf()) {
    // A branch node with more entries than BranchCapacity cannot fit.
    if (int(node.entries.size()) > BranchCapacity(keylen)) return false;
    uint8_t* e = p + 12;
    for (const auto& entry : node.entries) {
      std::memcpy(e, entry.key.data(), size_t(keylen));
      PutBe32(e + keylen, entry.rec);
      PutBe32(e + keylen + 4, entry.child);
      e += keylen + 8;
    }
    return true;
  }
  // The layout grows with the node's own largest record number as well as with maxRec.
  LeafLayout l = LayoutFor(node, keylen, maxRec);
  int pos = int(kPageSize), used = 0;
  if (!EncodeEntries(node, 0, node.entries.size(), keylen, fill, l, p, pos, used)) return false;
  PutLeafFooter(l, used, p);
  return true;
}

bool EncodeLeafEdit(const uint8_t* old, const LeafEdit& edit, const CdxNode& node, int keylen, uint8_t fill,
                    uint32_t maxRec, uint8_t* p) {
  LeafLayout l = LayoutFor(node, keylen, maxRec);
  size_t count = node.entries.size(), oldCount = Le16(old + 2);
  // Bytes can be reused only when the old and new pages are both leaves packed with the same
  // layout.
  bool sameLayout = (Le16(old) & kLeafNode) && node.IsLeaf() && old[20] == l.R && old[21] == l.D &&
                    old[22] == l.T && old[23] == l.B;
  // The counts must agree: for an insert, 10 old entries + 1 added must equal 11 new entries + 0
  // removed. The edit must also lie inside the new node. Otherwise the whole node is encoded.
  if (!sameLayout || oldCount + edit.added != count + edit.removed || edit.at + edit.added > count)
    return EncodeNode(node, keylen, fill, maxRec, p);
  // Text length of old entry k, from its packed counts.
  uint64_t dupMask = (uint64_t(1) << l.D) - 1, trailMask = (uint64_t(1) << l.T) - 1;
  auto oldText = [&](size_t k) {
    uint64_t v = 0;
    for (int b = l.B - 1; b >= 0; --b) v = v << 8 | old[24 + k * size_t(l.B) + size_t(b)];
    int dup = k == 0 ? 0 : int((v >> l.R) & dupMask);
    return keylen - dup - int((v >> (l.R + l.D)) & trailMask);
  };
  int headPos = int(kPageSize);
  // headPos is where the text of the first edited entry begins. Every entry before it keeps its
  // text position.
  for (size_t k = 0; k < edit.at; ++k) headPos -= oldText(k);
  // The old entry right after the removed ones is encoded again, because its duplicate count
  // refers to its predecessor, which the edit may have changed. For example, inserting at 3 keeps
  // old entries 0 to 2, re-encodes old entry 3 as new entry 4, and moves old entries 4 onward.
  size_t oldTail = std::min(oldCount, edit.at + edit.removed + 1);  // first old entry kept as it is
  int tailPos = headPos;
  for (size_t k = edit.at; k < oldTail; ++k) tailPos -= oldText(k);
  int oldUsed = kLeafArea - Le16(old + 12);
  // The old texts occupy the bytes below the page end that the packed entries do not use, so
  // oldEnd is the page end minus those text bytes.
  int oldEnd = int(kPageSize) - (oldUsed - int(oldCount) * l.B);  // where the old texts start
  size_t tail = oldCount - oldTail;
  // Positions below oldEnd mean the old page disagrees with its own footer, so the whole node is
  // encoded instead.
  if (tailPos < oldEnd || headPos < oldEnd) return EncodeNode(node, keylen, fill, maxRec, p);

  std::memset(p, 0, kPageSize);
  PutHeader(node, p);
  // Entries before the edit keep their bytes and places.
  std::memcpy(p + 24, old + 24, edit.at * size_t(l.B));
  std::memcpy(p + headPos, old + headPos, size_t(int(kPageSize) - headPos));
  // used starts with the kept head's packed entries and texts.
  int pos = headPos, used = int(edit.at) * l.B + (int(kPageSize) - headPos);
  // The new entries and the one after them (its duplicate count may change).
  size_t middleEnd = count - tail;
  if (!EncodeEntries(node, edit.at, middleEnd, keylen, fill, l, p, pos, used)) return false;
  // Entries after that keep their bytes, moved.
  int tailText = tailPos - oldEnd;
  // The tail's packed entries and texts are added to used unchanged. The tail's first predecessor
  // is the re-encoded entry, whose key is the same as before, so the tail's duplicate counts
  // remain valid.
  used += int(tail) * l.B + tailText;
  if (used > kLeafArea) return false;
  std::memcpy(p + 24 + middleEnd * size_t(l.B), old + 24 + oldTail * size_t(l.B), tail * size_t(l.B));
  // The tail texts are placed directly below the middle entries' texts.
  std::memcpy(p + pos - tailText, old + oldEnd, size_t(tailText));
  PutLeafFooter(l, used, p);
  return true;
}

}  // namespace db
