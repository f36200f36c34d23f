// Our PDF writer for every page job: runs of glyphs (each one positioned
// text string), lines and filled boxes on pages of one size. Fonts are
// embedded as subsets of the glyphs the document uses. Memory stays flat in
// the page count: each page is written out as soon as it ends, and one
// compressor serves every stream of the document.
#pragma once
#include <QRawFont>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
  void NewPage();
  // Pushes what is written so far to the file; false once any write failed.
  bool Flush();  // ends the current page (if any) and starts the next
  // Glyphs of `font` with their left edges at xs and their baseline at
  // `baseline` (device units from the canvas origin), scaled as given.
  void Glyphs(const QRawFont& font, double scaleX, double scaleY, const std::vector<quint32>& glyphs,
              const std::vector<double>& xs, double baseline);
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
  // Appends the path of a rectangle of canvas units ("x y w h re").
  void Rectangle(double x, double y, double width, double height);
  struct EmbeddedFont {
    int firstObject = 0;
    QRawFont raw;
    std::map<quint32, int> widths;  // glyph -> width in 1/1000 em: the glyphs used
  };
  // A face at one size, as the callers hand it in: the font it is embedded
  // as, and the advances of its glyphs at its own pixel size (-1 while
  // unknown). Sizes of one face may round their advances differently.
  struct FaceAtSize {
    QRawFont raw;
    size_t font = 0;
    std::vector<double> advances;
  };
  int NewObject();
  void BeginObject(int id);
  void WriteStream(int id, const std::string& data, const std::string& extraDict = "", bool compress = true);
  void EndPage();
  FaceAtSize& FaceFor(const QRawFont& font);
  void WriteFont(const EmbeddedFont& f);

  std::FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  std::vector<uint64_t> offsets_;  // by object id (1-based)
  std::vector<int> pages_;
  std::vector<size_t> pageFonts_;  // the fonts the open page uses
  std::string content_;
  bool pageOpen_ = false;
  std::vector<EmbeddedFont> fonts_;
  std::vector<FaceAtSize> faces_;
  size_t lastFace_ = 0;  // the face of the last run: most runs repeat it
  double width_, height_, originX_, originY_, unit_;
  bool ok_ = true;
  double charSpacing_ = 0;         // the Tc in force
  double spacingOutsideClip_ = 0;  // restored with the graphics state
  std::vector<char> run_;          // the glyphs of one run, written
  // The start of the last run's text object: its font and em size.
  std::string runHead_;
  size_t runHeadFont_ = SIZE_MAX;
  double runHeadEmX_ = 0, runHeadEmY_ = 0;
  std::string packed_;  // compressed streams
  size_t packedLength_ = 0;
  struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> deflater_;
};

}  // namespace print
