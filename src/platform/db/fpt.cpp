/*
 * Stores memo text in block-addressed files next to a table. Create writes an empty FPT header,
 * and Open learns the block size from the header of the chosen kind. Read goes through BlockHeader
 * for FPT files and through ReadDbt for dBASE III and IV files, which Write refuses. Write reads
 * the next-free pointer under the header lock, picks a target block, writes the memo and only then
 * moves the pointer.
 */
#include "fpt.h"

#include <algorithm>
#include <vector>

#include "platform/db/internal/coding.h"

namespace db {

namespace {
constexpr uint64_t kHeaderLock = 0;  // byte locked while the free pointer changes
constexpr uint32_t kHeaderSize = 512;

// Rounds up: 512 bytes in 64-byte blocks is 8 blocks, and 513 bytes would be 9.
uint32_t BlocksFor(uint64_t bytes, uint32_t bs) { return uint32_t((bytes + bs - 1) / bs); }
}  // namespace

// The next-free pointer starts at the first block after the 512-byte header, block 8 with 64-byte
// blocks. Bytes 6 and 7 hold the block size big-endian, and the rest stays zero.
Status MemoFile::Create(const std::string& path) {
  DbFile f;
  if (Status s = f.Create(path); !s.ok()) return s;
  unsigned char h[kHeaderSize] = {};
  PutBe32(h, BlocksFor(kHeaderSize, kBlockSize));
  h[6] = kBlockSize >> 8;
  h[7] = kBlockSize & 0xFF;
  return f.WriteAt(0, h, sizeof h);
}

Status MemoFile::Open(const std::string& path, bool readOnly, bool shared, MemoKind kind) {
  shared_ = shared;
  kind_ = kind;
  if (Status s = file_.Open(path, readOnly); !s.ok()) return s;
  unsigned char h[24];
  // FPT needs only the pointer and block size in the first 8 bytes. dBASE IV keeps its block size
  // at bytes 20 and 21, so 24 bytes are read for the DBT kinds.
  if (Status s = file_.ReadAt(0, h, kind == MemoKind::Fpt ? 8 : 24); !s.ok()) {
    file_.Close();
    return Status::Corrupt(file_.name(), "memo file header is missing");
  }
  // dBASE III blocks are always 512 bytes. dBASE IV stores a little-endian size, where 0 means
  // 512. FPT stores its size big-endian.
  if (kind == MemoKind::Dbt3)
    blockSize_ = 512;
  else if (kind == MemoKind::Dbt4)
    blockSize_ = (uint32_t(h[21]) << 8 | h[20]) ? (uint32_t(h[21]) << 8 | h[20]) : 512;
  else
    blockSize_ = uint32_t(h[6]) << 8 | h[7];
  if (blockSize_ == 0) {
    file_.Close();
    return Status::Corrupt(file_.name(), "memo block size is 0");
  }
  return Status::Ok();
}

Status MemoFile::ReadHeader(uint32_t& nextFree) {
  unsigned char h[4];
  if (Status s = file_.ReadAt(0, h, 4); !s.ok()) return s;
  nextFree = Be32(h);
  return Status::Ok();
}

Status MemoFile::BlockHeader(uint32_t block, uint32_t& type, uint32_t& length) {
  uint64_t at = uint64_t(block) * blockSize_;
  uint64_t size = file_.Size();
  // Rejects a block that starts inside the 512-byte header, or whose 8-byte type-and-length prefix
  // runs past the end, before its length is trusted.
  if (at < kHeaderSize || at + 8 > size)
    return Status::Corrupt(file_.name(), "memo block " + std::to_string(block) +
                                             " lies outside the memo file (" + std::to_string(size) +
                                             " bytes)");
  unsigned char b[8];
  if (Status s = file_.ReadAt(at, b, 8); !s.ok()) return s;
  type = Be32(b);
  length = Be32(b + 4);
  if (at + 8 + length > size)
    return Status::Corrupt(file_.name(), "memo at block " + std::to_string(block) + " claims " +
                                             std::to_string(length) + " bytes, past the end of the file");
  return Status::Ok();
}

Status MemoFile::ReadDbt(uint32_t block, std::string& out) {
  uint64_t at = uint64_t(block) * blockSize_, size = file_.Size();
  if (at < blockSize_ || at >= size)
    return Status::Corrupt(file_.name(), "memo block " + std::to_string(block) +
                                             " lies outside the memo file (" + std::to_string(size) +
                                             " bytes)");
  if (kind_ == MemoKind::Dbt4) {
    unsigned char b[8];
    if (Status s = file_.ReadAt(at, b, 8); !s.ok()) return s;
    uint32_t length = Le32(b + 4);
    // The first 4 bytes, read little-endian, must give the mark FF FF 08 00. The length counts the
    // 8-byte prefix, so it must be at least 8.
    if (Le32(b) != 0x0008FFFF || length < 8 || at + length > size)
      return Status::Corrupt(file_.name(),
                             "memo at block " + std::to_string(block) + " has a damaged header");
    out.resize(length - 8);
    if (Status s = file_.ReadAt(at + 8, out.data(), out.size()); !s.ok()) return s;
  } else {
    // dBASE III: the text runs to the end mark 0x1A.
    out.resize(size_t(std::min<uint64_t>(size - at, 1u << 24)));
    out.resize(file_.ReadSome(at, out.data(), out.size()));
  }
  // Both kinds stop at the first end mark, and dBASE IV also stops at 0x1F.
  size_t end =
      out.find_first_of(kind_ == MemoKind::Dbt4 ? std::string("\x1A\x1F", 2) : std::string("\x1A", 1));
  if (end != std::string::npos) out.resize(end);
  return Status::Ok();
}

Status MemoFile::Read(uint32_t block, std::string& out) {
  out.clear();
  if (block == 0) return Status::Ok();
  // Only shared FPT files take the header byte, here without the exclusive flag, so a reader waits
  // while a writer holds it.
  ScopedLock lock(file_, kHeaderLock, 1, false, shared_ && kind_ == MemoKind::Fpt);
  if (kind_ != MemoKind::Fpt) return ReadDbt(block, out);
  uint32_t type, length;
  if (Status s = BlockHeader(block, type, length); !s.ok()) return s;
  out.resize(length);
  return file_.ReadAt(uint64_t(block) * blockSize_ + 8, out.data(), length);
}

Status MemoFile::Write(uint32_t oldBlock, const std::string& text, uint32_t& newBlock) {
  newBlock = 0;
  if (kind_ != MemoKind::Fpt)
    return Status::Error(rt::EG_READONLY,
                         file_.name() + ": memos of dBASE memo files are read here, not written");
  // Empty text gets block 0, which Read turns back into an empty memo; the old blocks are left as
  // they are.
  if (text.empty()) return Status::Ok();
  ScopedLock lock(file_, kHeaderLock, 1, true, shared_);
  if (!lock.status().ok()) return lock.status();
  uint32_t nextFree;
  if (Status s = ReadHeader(nextFree); !s.ok()) return s;
  uint32_t firstBlock = BlocksFor(kHeaderSize, blockSize_);
  if (nextFree < firstBlock)
    return Status::Corrupt(file_.name(), "next free memo block is inside the header");
  uint64_t end = (file_.Size() + blockSize_ - 1) / blockSize_;
  if (nextFree > end)
    return Status::Corrupt(
        file_.name(), "next free memo block " + std::to_string(nextFree) + " lies past the end of the file");
  // Counts blocks with the 8-byte prefix included: 100 bytes of text in 64-byte blocks is (8 + 100
  // + 63) / 64 = 2 blocks.
  uint64_t blocks = (8ull + text.size() + blockSize_ - 1) / blockSize_;
  if (uint64_t(nextFree) + blocks > 0xFFFFFFFFull)
    return Status::Error(rt::EG_WRITE, file_.name() + ": memo file is full");
  uint32_t need = uint32_t(blocks);
  uint32_t target = nextFree;
  if (oldBlock != 0) {
    uint32_t type, length;
    if (Status s = BlockHeader(oldBlock, type, length); !s.ok()) return s;
    uint32_t had = BlocksFor(8ull + length, blockSize_);
    if (need <= had)
      target = oldBlock;  // fits where it is
    else if (oldBlock + had == nextFree)
      target = oldBlock;  // last memo: grows at the end
  }
  // Zero-filled to whole blocks, so the tail of the last block holds no stale bytes.
  std::vector<unsigned char> data(size_t(need) * blockSize_, 0);
  PutBe32(data.data(), 1);
  PutBe32(data.data() + 4, uint32_t(text.size()));
  std::copy(text.begin(), text.end(), data.begin() + 8);
  // Data first, then the free pointer: a record never points past it.
  if (Status s = file_.WriteAt(uint64_t(target) * blockSize_, data.data(), data.size()); !s.ok()) return s;
  // Only a memo ending past the old pointer moves it. With pointer 20 and a 2-block memo written
  // at 20, it becomes 22; a memo rewritten in place inside the file leaves it alone.
  if (target + need > nextFree) {
    unsigned char h[4];
    PutBe32(h, target + need);
    if (Status s = file_.WriteAt(0, h, 4); !s.ok()) return s;
  }
  newBlock = target;
  return Status::Ok();
}

}  // namespace db
