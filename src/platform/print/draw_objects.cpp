/*
 * Carries out drawing objects on a Printer, one Draw per object in list order, skipping null
 * entries.
 */
#include "platform/print/draw_objects.h"

#include "platform/print/printer.h"

namespace print {

void TextObject::Draw(Printer& printer) const {
  if (!font_ || *font_ == printer.GetFont()) {
    printer.TextPrint(text_, at_);
    return;
  }
  // The printer's font is put back afterwards, so a text's own font never reaches later objects.
  const Font previous = printer.GetFont();
  printer.SetFont(*font_);
  printer.TextPrint(text_, at_);
  printer.SetFont(previous);
}

void LineObject::Draw(Printer& printer) const { printer.LineDraw(from_, to_); }

void Printer::Draw(const std::vector<std::unique_ptr<DrawingObject>>& objects) {
  for (const auto& object : objects)
    if (object) object->Draw(*this);
}

}  // namespace print
