// The pages of an index file held in memory: raw 512-byte pages read or
// written, the decoded nodes beside them, and the pages changed since the
// last Flush. Changed pages stay in memory until Flush writes them together
// (in file order, neighbouring pages in one call); the index lock guard
// flushes before it lets other users in, so they never see half an update.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cdx_page.h"
#include "file.h"

namespace db {

class CdxPageCache {
 public:
  explicit CdxPageCache(DbFile& file) : file_(file) {}

  // Starts over for the open file: nothing cached, size taken from the file.
  void Reset(const std::string& name, bool readOnly);

  // Page at offset (a multiple of the page size inside the file).
  Status Read(uint32_t offset, uint8_t* page);
  // Replaces the page at offset (at most one page past the end) in memory;
  // node, when given, is its decoded form.
  Status Write(uint32_t offset, const uint8_t* page, std::shared_ptr<const CdxNode> node = nullptr);
  // Writes every changed page to the file.
  Status Flush();
  bool Dirty() const { return !dirty_.empty(); }

  // Decoded nodes, kept beside their pages and dropped with them.
  std::shared_ptr<const CdxNode> Node(uint32_t offset) const;
  void KeepNode(uint32_t offset, std::shared_ptr<const CdxNode> node);

  // Forgets every page (another user changed the file) and takes the file's
  // size anew. Changed pages must have been flushed.
  void Drop();
  uint64_t size() const { return size_; }              // file size with the pages not yet written
  uint64_t generation() const { return generation_; }  // changes with every Drop
  const std::string& name() const { return name_; }

 private:
  struct Page {
    std::array<uint8_t, kPageSize> bytes;
    std::shared_ptr<const CdxNode> node;  // decoded form, null until decoded
    bool dirty = false;
  };
  Status MakeRoom();

  DbFile& file_;
  std::string name_;
  bool readOnly_ = false;
  std::unordered_map<uint32_t, Page> pages_;
  std::vector<uint32_t> dirty_;  // offsets of the changed pages
  uint64_t size_ = 0;
  uint64_t generation_ = 1;
};

}  // namespace db
