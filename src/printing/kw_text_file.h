// Reads a text file line by line through one block buffer (the platform's
// line reader). A line is the text up to CR LF; the pair is not part of it,
// a lone CR or LF is an ordinary byte, and the text after the last CR LF is
// the last line. Bytes pass unchanged; a line may be longer than a block.
//
// The end of the data as the callers' loop (read while Eof() is false) sees
// it: after a line whose CR LF ends a short last block one more read gives
// "" and the end; when it ends a full block, the end comes with that line.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/line_reader.h"

class KwTextFile {
 public:
  // Opens the file at once; check Ready(). The buffer size is 4096 unless given.
  explicit KwTextFile(const std::string& fileName, std::optional<uint32_t> bufferSize = std::nullopt);
  ~KwTextFile();
  KwTextFile(const KwTextFile&) = delete;
  KwTextFile& operator=(const KwTextFile&) = delete;

  void Close();
  // EOF of the reader (the C library's EOF macro takes the plain name).
  bool Eof() const { return AtEnd; }
  // The next line without its CR LF; "" when no file is open or at the end.
  // Text after the last CR LF is returned as the last line.
  std::string ReadLn();
  // Reads ahead: the next block when the one in the buffer is used up; the
  // end of the data (Eof) when there is none. A read error ends the data.
  void ReadBuf();
  bool Ready() const { return FileHandle != 0 && !AtEnd; }
  // True when the data ended because a read failed (not at the file's end).
  bool ReadFailed() const { return ReadError; }
  void Reset();
  const std::string& FileName() const { return StoredName; }
  const std::string& GivenName() const { return OpenName; }  // as given (trimmed), for messages
  // The open file's descriptor (-1 when none), for a caller that reads the
  // same file in its own way (positioned reads, leaving this reader's place).
  int FileDescriptor() const { return FileHandle - 1; }
  bool Open();

 private:
  int FileHandle = 0;  // 0: not open (the descriptor is kept offset by one)
  std::string OpenName;
  std::string StoredName;
  bool AtEnd = true;
  bool ReadError = false;
  bool LastBlock = false;  // the short block's last line was returned: the next read ends the data
  uint32_t BufferSize = 4096;
  std::unique_ptr<rt::LineReader> Lines;  // exists while the file is open
};
