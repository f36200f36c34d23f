#include "printing/kw_text_file.h"

#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"

namespace {
int Descriptor(int handle) { return handle - 1; }
}  // namespace

KwTextFile::KwTextFile(const std::string& fileName, std::optional<uint32_t> bufferSize) {
  if (bufferSize) BufferSize = *bufferSize;
  OpenName = rt::Trim(fileName);
  StoredName = rt::Upper(OpenName);
  Open();
}

KwTextFile::~KwTextFile() { Close(); }

void KwTextFile::Close() {
  if (FileHandle != 0) {
    rt::FileHandle(Descriptor(FileHandle)).Close();
    FileHandle = 0;
  }
  AtEnd = true;
  Lines.reset();
}

bool KwTextFile::Open() {
  if (FileHandle != 0) return false;
  AtEnd = true;
  LastBlock = false;
  ReadError = false;
  // The name as given; on a case-sensitive file system also its upper-case form.
  for (const std::string& name : {OpenName, StoredName}) {
    if (name.empty()) continue;
    rt::FileHandle file = rt::OpenRegular(name);  // never waits on a FIFO
    if (file) {
      FileHandle = file.Release() + 1;
      break;
    }
  }
  if (FileHandle != 0) {
    Lines = std::make_unique<rt::LineReader>(Descriptor(FileHandle), BufferSize);
    Reset();
  }
  return FileHandle != 0;
}

void KwTextFile::Reset() {
  if (FileHandle == 0) return;
  rt::Seek(Descriptor(FileHandle), 0);
  Lines->Restart();
  LastBlock = false;
  AtEnd = false;
  ReadError = false;
  ReadBuf();
}

void KwTextFile::ReadBuf() {
  if (FileHandle == 0) return;
  // A buffer of no bytes reads every file as empty.
  AtEnd = BufferSize == 0 || Lines->AtEnd();
  if (Lines->Failed()) ReadError = true;
}

std::string KwTextFile::ReadLn() {
  if (AtEnd || FileHandle == 0) return "";
  if (LastBlock) {
    AtEnd = true;
    return "";
  }
  std::string line;
  if (!Lines->Next(line)) {  // a read error ends the data
    AtEnd = true;
    ReadError = Lines->Failed();
    return "";
  }
  if (!Lines->EndedByPair()) {
    // The file ends without CR LF: its last line is returned all the same.
    AtEnd = true;
  } else if (Lines->BlockUsedUp()) {
    if (Lines->BlockWasFull())
      ReadBuf();
    else
      LastBlock = true;
  }
  return line;
}
