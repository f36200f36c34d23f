// Our PDF writer for every page job: runs of glyphs (each one positioned
// text string), lines and filled boxes on pages of one size. Fonts are
// embedded as subsets of the glyphs the document uses. Memory stays flat in
// the page count: each page is written out as soon as it ends, and one
// compressor serves every stream of the document.
#pragma once
#include <QRawFont>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/internal/ordered_worker.h"
#include "platform/print/internal/page_content.h"
#include "platform/runtime/ascii_set.h"

struct libdeflate_compressor;

namespace print {

class PageDevice;

class PdfWriter {
 public:
  // Pages of the device's paper; positions are device units from the bottom
  // left of its printable area, y growing upwards.
  explicit PdfWriter(const PageDevice& device);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Creates or empties the file at `path`.
  bool Open(const std::string& path);
  // Writes to an open file; the writer closes it.
  bool Open(int fd);
  // Ends the current page (if any) and starts the next. A page that ends is
  // compressed and written by a thread of its own while the next one is
  // laid out.
  void NewPage();
  // Waits until the pages ended so far are written, but the last
  // `unwritten` (the open page goes on being laid out meanwhile); false once
  // any write failed.
  bool Flush(size_t unwritten = 0);
  // Glyphs of `font` with their left edges at xs and their baseline at
  // `baseline` (device units from the canvas origin), scaled as given.
  void Glyphs(const QRawFont& font, double scaleX, double scaleY, const std::vector<quint32>& glyphs,
              const std::vector<double>& xs, double baseline);
  // Glyphs set one after the other by their advances, the first with its
  // left edge at x.
  void Glyphs(const QRawFont& font, double scaleX, double scaleY, const std::vector<quint32>& glyphs,
              double x, double baseline);
  // The same for ASCII text, whose glyphs glyphOf gives by byte (the
  // face's glyph of every byte the text holds): the page keeps the bytes.
  void AsciiText(const QRawFont& font, const quint32* glyphOf, double scaleX, double scaleY,
                 std::string_view text, double x, double baseline);
  // A straight line between two points (device units from the canvas
  // origin), `width` device units wide, with flat ends.
  void Line(double x1, double y1, double x2, double y2, double width);
  // A filled black box with its bottom left at (x, y).
  void FillRect(double x, double y, double width, double height);
  // What is drawn until EndClip shows only inside the box.
  void BeginClip(double x, double y, double width, double height);
  void EndClip();
  // Ends the last page and writes fonts, page tree and cross references.
  bool Finish(const std::string& title);

 private:
  struct EmbeddedFont {
    int firstObject = 0;
    QRawFont raw;
    std::map<quint32, int> widths;  // glyph -> width in 1/1000 em: the glyphs used
    // The first of the objects of the one-byte variant that ASCII texts
    // are shown in (its font, encoding and ToUnicode map), once one is.
    int asciiObject = 0;
  };
  // A face at one size, as the callers hand it in: the font it is embedded
  // as, and the advances of its glyphs at its own pixel size (-1 while
  // unknown). Sizes of one face may round their advances differently.
  struct FaceAtSize {
    QRawFont raw;
    size_t font = 0;
    std::vector<double> advances;
    quint32 blank = 0;    // the glyph of a blank
    int blankWidth = -1;  // its width as embedded, once the font has it
    // By byte of ASCII text: its glyph once its advance is known, else
    // kUnknown. Pages not yet written read it: it stays where it is.
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    std::unique_ptr<std::array<quint32, 128>> ascii;
    rt::AsciiSet asciiKnown;  // the bytes of `ascii` known
  };
  int NewObject();
  void BeginObject(int id);
  // A whole object of `dict` (a dictionary or a value).
  void PutObject(int id, const std::string& dict);
  void WriteStream(int id, const std::string& data, const std::string& extraDict = "", bool compress = true);
  void EndPage();
  // On the page thread: the page's content stream and its page object.
  void WritePage(int contents, int page, const PageContent& content, const std::string& pageObject);
  FaceAtSize& FaceFor(const QRawFont& font);
  // The face of a run on the open page, with the advances of its glyphs
  // known; nullptr when no page is open.
  FaceAtSize* RunFace(const QRawFont& font, const std::vector<quint32>& glyphs);
  // Names the font (or its one-byte variant) among the open page's resources.
  void PageUses(size_t font, bool ascii = false);
  // The face on the open page, with the advances of `glyphs` known.
  FaceAtSize& UseFace(const QRawFont& font, const quint32* glyphs, size_t count, bool ascii = false);
  void WriteFont(size_t index);
  void WriteAsciiVariant(size_t index, const std::string& base, int cid,
                         const std::map<quint32, char32_t>& unicode);

  // The file, its length and the result of its writes belong to the page
  // thread while pages are written; offsets_ and spare_ are shared.
  std::FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  std::mutex mutex_;                // guards offsets_ and spare_
  std::vector<uint64_t> offsets_;   // by object id (1-based)
  std::vector<PageContent> spare_;  // the buffers of pages written, for reuse
  std::string stream_;              // the content stream of the page being written
  std::vector<int> pages_;
  std::vector<size_t> pageFonts_;  // the fonts the open page uses: twice the font, plus one for its variant
  bool pageOpen_ = false;
  std::vector<EmbeddedFont> fonts_;
  std::vector<FaceAtSize> faces_;
  size_t lastFace_ = 0;  // the face of the last run: most runs repeat it
  double width_, height_, originX_, originY_, unit_;
  std::atomic<bool> ok_ = true;
  PageContent content_;              // of the open page
  std::vector<double> runAdvances_;  // scratch of Glyphs
  std::string packed_;               // compressed streams
  size_t packedLength_ = 0;
  struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> deflater_;
  // Last, so that it ends first: its tasks use the members above.
  std::unique_ptr<OrderedWorker> pageThread_;
};

}  // namespace print
