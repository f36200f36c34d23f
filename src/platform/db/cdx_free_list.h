// Page allocation in an index file: pages given back are chained from the
// file header (bytes 4-7, each free page's first 4 bytes naming the next),
// and a page is taken from that chain before the file grows.
#pragma once
#include <cstdint>

#include "cdx_page_cache.h"

namespace db {

class CdxFreeList {
 public:
  explicit CdxFreeList(CdxPageCache& pages) : pages_(pages) {}

  Status Alloc(uint32_t& offset);                   // a free page, or a new one at the end
  Status Free(uint32_t offset);                     // gives the page back
  Status Append(uint32_t count, uint32_t& offset);  // count zeroed pages at the end

 private:
  CdxPageCache& pages_;
};

}  // namespace db
