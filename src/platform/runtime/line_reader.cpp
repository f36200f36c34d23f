#include "line_reader.h"

#include <cerrno>
#include <cstring>

#include "platform/runtime/files.h"

namespace rt {

LineReader::LineReader(int fd, size_t blockSize, size_t maxLine, std::string_view keep)
    : fd_(fd), buffer_(blockSize ? blockSize : 1), maxLine_(maxLine), keep_(keep) {}

bool LineReader::Fill() {
  if (eof_) return false;
  ssize_t got = ReadSome(fd_, buffer_.data(), buffer_.size());
  if (got <= 0) {
    if (got < 0) error_ = errno ? errno : EIO;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = size_t(got);
  return true;
}

// Notes the characters of `keep` among dropped bytes: each is moved to the
// end of `kept` when it occurs again.
void LineReader::Drop(const char* from, const char* end, std::string& kept) {
  if (keep_.empty()) return;
  for (const char* p = from; p < end; ++p) {
    if (keep_.find(*p) == std::string::npos) continue;
    auto at = kept.find(*p);
    if (at != std::string::npos) kept.erase(at, 1);
    kept += *p;
  }
}

void LineReader::Restart() {
  pos_ = len_ = 0;
  eof_ = continues_ = endedByPair_ = false;
  error_ = 0;
  pushedBack_.reset();
}

bool LineReader::Next(std::string& line) {
  continues_ = false;
  endedByPair_ = false;
  if (pushedBack_) {
    line = std::move(*pushedBack_);
    pushedBack_.reset();
    return true;
  }
  line.clear();
  std::string dropped;  // characters of `keep` seen in the dropped rest
  bool any = false;
  bool crPending = false;  // the last byte taken was a CR: is it the start of CR LF?
  for (;;) {
    if (pos_ == len_ && !Fill()) {
      if (crPending && line.size() < maxLine_) line += '\r';
      line += dropped;
      return any && !Failed();
    }
    any = true;
    const char* from = buffer_.data() + pos_;
    const char* end = buffer_.data() + len_;
    if (crPending) {
      crPending = false;
      if (*from == '\n') {
        ++pos_;
        line += dropped;
        endedByPair_ = true;
        return true;
      }
      if (line.size() < maxLine_) line += '\r';
    }
    // The end of this line in the block: CR LF, or a CR at the block's end.
    const char* cr = from;
    while ((cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(end - cr)))) && cr + 1 < end &&
           cr[1] != '\n')
      ++cr;
    const char* stop = cr ? cr : end;
    // What fits is kept; of the rest, a form feed ends the line.
    const size_t room = line.size() < maxLine_ ? maxLine_ - line.size() : 0;
    const char* keptEnd = size_t(stop - from) <= room ? stop : from + room;
    line.append(from, size_t(keptEnd - from));
    if (keptEnd < stop) {
      const char* ff = static_cast<const char*>(std::memchr(keptEnd, '\f', size_t(stop - keptEnd)));
      Drop(keptEnd, ff ? ff : stop, dropped);
      if (ff) {
        line += dropped;
        line += '\f';
        pos_ = size_t(ff + 1 - buffer_.data());
        continues_ = true;
        return true;
      }
    }
    if (cr && cr + 1 < end) {  // CR LF within the block
      pos_ = size_t(cr + 2 - buffer_.data());
      line += dropped;
      endedByPair_ = true;
      return true;
    }
    if (cr) crPending = true;  // a CR at the very end: the LF may open the next block
    pos_ = len_;
  }
}

bool LineReader::AtEnd() { return !pushedBack_ && pos_ == len_ && !Fill(); }

}  // namespace rt
