// A regular file whose reads fail with EIO part way through, as on a failing
// disk: the file lies on a small ext2 image mounted through a loop device,
// and the image is cut short behind the file's first blocks once the page
// cache is dropped. Needs root and loop devices; Ready() is false without.
#pragma once
#include <string>

namespace testsupport {

class FileFailingPartway {
 public:
  // `bytes` are written to the file; reads fail after about `goodBytes`.
  FileFailingPartway(const std::string& folder, const std::string& bytes, unsigned goodBytes = 16384);
  ~FileFailingPartway();
  FileFailingPartway(const FileFailingPartway&) = delete;
  FileFailingPartway& operator=(const FileFailingPartway&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Path() const { return path_; }
  const std::string& Why() const { return why_; }  // why it is not ready

 private:
  std::string image_, mountPoint_, path_, why_;
  bool mounted_ = false, ready_ = false;
};

}  // namespace testsupport
