// A single-line edit that turns every typed or pasted letter into upper case.
#pragma once
#include <QLineEdit>

namespace gui {

class UpperCaseEdit : public QLineEdit {
 public:
  explicit UpperCaseEdit(QWidget* parent = nullptr);
};

}  // namespace gui
