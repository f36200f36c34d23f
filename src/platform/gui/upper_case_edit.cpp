#include "platform/gui/internal/upper_case_edit.h"

#include <QValidator>

namespace gui {

namespace {
// Upper-cases the input as it is entered; the caret stays where it was.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};
}  // namespace

UpperCaseEdit::UpperCaseEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new UpperCaseValidator(this));
}

}  // namespace gui
