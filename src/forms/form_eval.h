// Report forms turned into text: SingleForm loads a form of the form table
// by name and evaluates its header, position and footer templates, whose
// expressions stand between at signs ("Page @S@", "@Str(PRICE)@").
//
// Expressions are evaluated in the caller's context: names are fields of
// the selected work area or memory variables, so the caller selects the
// data table around each call and sets the variables the form uses.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/value.h"

namespace forms {

class SingleForm {
 public:
  // Loads the form named name (given in upper case, as the index keys it).
  // A form that is not found is reported in an error box; its templates
  // stay empty and every evaluation gives "".
  explicit SingleForm(const std::string& name);

  // Fixed-width mode: every value fills exactly the columns its placeholder
  // took in the template, at signs included. part is one of the symbols
  // HEADER, POSITION and FOOTER; anything else gives "". A placeholder that
  // cannot be evaluated shows "Error evaluating!" and the expression in an
  // error box and gives "".
  std::string FormEval(const rt::Value& part) const;
  // The same into result, whose room is kept: a list evaluates its
  // position once an article.
  void FormEval(const rt::Value& part, std::string& result) const;
  // Compact mode: values with their own length.
  std::string BriefEval(const rt::Value& part) const;

  // True when the form was found in the form table.
  bool Found() const { return lFound_; }
  // The expression of the last placeholder that could not be evaluated;
  // "" while every one could.
  const std::string& FailedExpression() const { return cFailed_; }

  std::string cHeader;
  std::string cPosition;
  std::string cFooter;
  uint32_t nLines = 0;

 private:
  // A template cut into its texts and placeholders, their expressions
  // compiled: a list evaluates the same template for every record.
  struct Walk;
  // The walk of the part's template (nullptr for a part the form has not),
  // cut again whenever the template's text has changed.
  const Walk* WalkOf(const rt::Value& part) const;
  // Evaluates the part, handing each placeholder's value and width to
  // field (a character field's text to text); false (after the error box)
  // when one cannot be evaluated.
  template <class Text, class Field>
  bool Evaluate(const rt::Value& part, std::string& result, Text&& text, Field&& field) const;
  bool lFound_ = false;
  mutable std::array<std::shared_ptr<Walk>, 3> walks_;  // header, position, footer
  mutable std::string cFailed_;
  mutable std::string fieldText_;  // kept from placeholder to placeholder
};

// A number with thousands separators under the picture rt::BFPicture builds
// (Transform). Missing or non-numeric arguments take the defaults: value 0,
// 8 digits, 0 decimals. Expressions call it as BF(...).
std::string BF(const rt::Value& value = {}, const rt::Value& digits = {}, const rt::Value& decimals = {});

// The error block of a form expression's evaluation: leaves the evaluation
// with no value; never returns to the operation that raised the error.
[[noreturn]] void EvaluateError(const rt::Value& error);

}  // namespace forms
