// Drawing objects: a page is collected as a list of text and line objects
// and drawn in one call (Printer::Draw).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/print/font.h"
#include "platform/print/geometry.h"

namespace print {

class Printer;

class DrawingObject {
 public:
  virtual ~DrawingObject() = default;
  virtual void Draw(Printer& printer) const = 0;
};

// A text with the bottom left of its first character cell at a point; with a
// font of its own it is drawn in that font, else in the printer's font.
class TextObject : public DrawingObject {
 public:
  TextObject(Point at, std::string text, std::optional<Font> font = std::nullopt)
      : at_(at), text_(std::move(text)), font_(std::move(font)) {}
  void Draw(Printer& printer) const override;
  Point At() const { return at_; }
  const std::string& Text() const { return text_; }
  const std::optional<Font>& GetFont() const { return font_; }

 private:
  Point at_;
  std::string text_;
  std::optional<Font> font_;
};

// A straight line between two points.
class LineObject : public DrawingObject {
 public:
  LineObject(Point from, Point to) : from_(from), to_(to) {}
  void Draw(Printer& printer) const override;
  Point From() const { return from_; }
  Point To() const { return to_; }

 private:
  Point from_, to_;
};

using DrawingList = std::vector<std::unique_ptr<DrawingObject>>;

}  // namespace print
