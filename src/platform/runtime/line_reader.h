// Reads lines ending in CR LF from an open file through one block buffer.
// The pair is not part of the line; a lone CR or LF is an ordinary byte; the
// text after the last CR LF is the last line. A read error ends the lines
// and is reported (Failed), never taken for the end of the file.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class LineReader {
 public:
  // maxLine bounds the memory a line may take: of a longer line only its
  // first maxLine bytes are kept, then of the rest only the characters in
  // `keep` (the last of each, in the order of those last ones). A form feed
  // in the dropped rest ends the line there (it is its last byte) and the
  // following bytes come as the next line (Continues).
  explicit LineReader(int fd, size_t blockSize = 64 * 1024, size_t maxLine = std::string::npos,
                      std::string_view keep = {});

  // The next line; false at the end of the file or on a read error.
  bool Next(std::string& line);
  // Gives a line back to be read next.
  void PutBack(std::string rest) { pushedBack_ = std::move(rest); }
  // No more lines (reads ahead when needed).
  bool AtEnd();
  // The last line was cut after a form feed and its rest follows.
  bool Continues() const { return continues_; }
  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }

 private:
  bool Fill();
  void Drop(const char* from, const char* end, std::string& kept);

  int fd_;
  std::vector<char> buffer_;
  size_t pos_ = 0, len_ = 0;
  size_t maxLine_;
  std::string keep_;
  bool eof_ = false;
  bool continues_ = false;
  int error_ = 0;
  std::optional<std::string> pushedBack_;
};

}  // namespace rt
