// A list box whose entries carry a value beside their text: FillUsing with
// (text, value) pairs, CurrentItemNo (1-based, 0 when nothing is selected)
// and the value of an entry. A sorted list box shows its entries in text
// order; each entry keeps its own value, whatever its place.
#pragma once
#include <QListWidget>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/value.h"

namespace gui {

class ListBox : public QListWidget {
 public:
  explicit ListBox(QWidget* parent = nullptr, bool sorted = false);

  void FillUsing(const std::vector<std::pair<std::string, rt::Value>>& entries);
  int ItemCount() const { return count(); }
  int CurrentItemNo() const;                 // 1-based; 0 when nothing is selected
  void SetCurrentItemNo(int itemNo);         // 0 clears the selection
  std::string GetItem(int itemNo) const;     // text of entry itemNo (1-based)
  rt::Value GetItemValue(int itemNo) const;  // NIL for an entry that is not there
  rt::Value Value() const { return GetItemValue(CurrentItemNo()); }
  bool Sorted() const { return sorted_; }

 private:
  bool sorted_;
  std::vector<rt::Value> values_;  // by the value index stored in each entry
};

}  // namespace gui
