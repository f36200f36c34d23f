#include "support/failing_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}
}  // namespace

FileFailingPartway::FileFailingPartway(const std::string& folder, const std::string& bytes,
                                       unsigned goodBytes) {
  image_ = folder + "/failing.img";
  mountPoint_ = folder + "/failing";
  path_ = mountPoint_ + "/job.txt";
  if (geteuid() != 0) {
    why_ = "needs root";
    return;
  }
  const size_t imageKb = bytes.size() / 1024 + 1024;
  if (Shell("truncate -s " + std::to_string(imageKb) + "K '" + image_ + "' && mkfs.ext2 -q -b 1024 '" +
            image_ + "' && mkdir -p '" + mountPoint_ + "' && mount -o loop '" + image_ + "' '" + mountPoint_ +
            "'") != 0) {
    why_ = "no loop device to mount an image on";
    return;
  }
  mounted_ = true;
  std::ofstream(path_, std::ios::binary) << bytes;
  // Where the file's data starts on the image (1 KB blocks).
  std::istringstream frag(Output("filefrag -v '" + path_ + "'"));
  long start = -1;
  for (std::string line; std::getline(frag, line);) {
    long ext, from, to, physical;
    if (std::sscanf(line.c_str(), " %ld: %ld.. %ld: %ld..", &ext, &from, &to, &physical) == 4 && ext == 0) {
      start = physical;
      break;
    }
  }
  // Out of the cache, then cut behind the good part: later blocks cannot be read.
  if (start < 0 || Shell("umount '" + mountPoint_ + "'") != 0) {
    why_ = "the file's blocks were not found";
    return;
  }
  mounted_ = false;
  if (Shell("mount -o loop '" + image_ + "' '" + mountPoint_ + "'") != 0) {
    why_ = "the image could not be mounted again";
    return;
  }
  mounted_ = true;
  // The good part is read into the cache (read-ahead may fetch more while
  // the image is whole), everything after it is dropped from the cache, and
  // then the image loses the blocks behind the good part.
  const int fd = open(path_.c_str(), O_RDONLY);
  if (fd < 0) {
    why_ = "the file cannot be opened";
    return;
  }
  std::string good(goodBytes, '\0');
  const bool read = pread(fd, good.data(), good.size(), 0) == ssize_t(good.size());
  const off_t keep = off_t((goodBytes + 4095) / 4096 * 4096);
  posix_fadvise(fd, keep, 0, POSIX_FADV_DONTNEED);
  close(fd);
  if (!read) {
    why_ = "the file cannot be read";
    return;
  }
  ready_ = Shell("truncate -s " + std::to_string(start + goodBytes / 1024) + "K '" + image_ + "'") == 0;
  if (!ready_) why_ = "the image could not be cut";
}

FileFailingPartway::~FileFailingPartway() {
  if (mounted_) Shell("umount -l '" + mountPoint_ + "'");
  std::remove(image_.c_str());
}

}  // namespace testsupport
