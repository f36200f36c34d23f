#include "journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace rt {

namespace {
std::atomic<int> g_enabled{-1};  // -1: not decided yet

// JOURNAL_STREAM names the device and inode of the journal's stream; the
// priority prefix is understood only when standard error is that stream.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  return st.st_dev == dev && st.st_ino == ino;
}

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

bool RunningUnderServiceManager() { return std::getenv("INVOCATION_ID") || std::getenv("JOURNAL_STREAM"); }

void SetJournalEnabled(bool on) { g_enabled = on ? 1 : 0; }

bool JournalEnabled() {
  if (g_enabled < 0) g_enabled = RunningUnderServiceManager() ? 1 : 0;
  return g_enabled == 1;
}

std::string JournalText(const std::string& text) {
  // Each line of the text becomes a part of the one line, trimmed; empty
  // lines are left out.
  std::string out, part;
  auto endPart = [&] {
    part = TrimBlanks(part);
    if (part.empty()) return;
    if (!out.empty()) out += "  |  ";
    out += part;
    part.clear();
  };
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n')
      endPart();
    else
      part.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  }
  endPart();
  return out;
}

void JournalLine(JournalPriority priority, const std::string& text) {
  if (!JournalEnabled()) return;
  const bool prefixed = StderrIsJournal();
  std::string line;
  if (prefixed) line = "<" + std::to_string(int(priority)) + ">";
  line += JournalText(text);
  line += '\n';
  // One write, so that lines of a crowded moment never mix.
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace rt
