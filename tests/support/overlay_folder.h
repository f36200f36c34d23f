// A folder whose files can change without the kernel telling inotify: an
// overlay mount, and its lower layer written directly. inotify on the merged
// folder sees nothing of what arrives in the lower layer, yet a listing of
// the merged folder shows it, as with a network share written by another
// machine. Mounting needs root (the tests run as root); ok() says whether it
// worked.
#pragma once
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testsupport {

class OverlayFolder {
 public:
  explicit OverlayFolder(const std::string& base) : base_(base.back() == '/' ? base : base + "/") {
    for (const char* d : {"lower", "upper", "work", "merged"}) std::filesystem::create_directories(base_ + d);
    std::string options = "lowerdir=" + base_ + "lower,upperdir=" + base_ + "upper,workdir=" + base_ + "work";
    ok_ = ::mount("overlay", merged().c_str(), "overlay", 0, options.c_str()) == 0;
  }
  ~OverlayFolder() {
    if (ok_) ::umount2(merged().c_str(), MNT_DETACH);
  }
  OverlayFolder(const OverlayFolder&) = delete;
  OverlayFolder& operator=(const OverlayFolder&) = delete;

  bool ok() const { return ok_; }
  std::string lower() const { return base_ + "lower/"; }    // "the other machine" writes here
  std::string merged() const { return base_ + "merged/"; }  // the folder the program watches

 private:
  std::string base_;
  bool ok_ = false;
};

}  // namespace testsupport
