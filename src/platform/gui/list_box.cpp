/*
 * A list widget whose entries also hold values: texts become items, and values are kept in values_
 * by their original entry index. Each item stores that index under kValueRole, so sorting moves
 * the texts and each item still finds its own value.
 */
#include "list_box.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

namespace gui {

namespace {
// A role of its own, next to Qt::UserRole, holds each item's index into values_.
constexpr int kValueRole = Qt::UserRole + 1;
}

ListBox::ListBox(QWidget* parent, bool sorted) : QListWidget(parent), sorted_(sorted) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void ListBox::FillUsing(const std::vector<std::pair<std::string, rt::Value>>& entries) {
  clear();
  // Items and values are replaced together, so an index stored in an item always refers to the
  // current fill.
  values_.clear();
  values_.reserve(entries.size());
  std::vector<QString> texts;
  texts.reserve(entries.size());
  for (const auto& [text, value] : entries) {
    texts.push_back(QString::fromStdString(text));
    values_.push_back(value);
  }
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  if (sorted_) {
    // A sorted list box orders its entries without regard to case.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps entries that compare equal, such as "abc" and "ABC", in their input
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return collator.compare(texts[a], texts[b]) < 0; });
  }
  // Turning updates off while adding items avoids a repaint for each insertion.
  setUpdatesEnabled(false);
  for (size_t i : order) {
    auto* item = new QListWidgetItem(texts[i]);
    item->setData(kValueRole, qulonglong(i));
    addItem(item);
  }
  setUpdatesEnabled(true);
  // After a fill no entry is current or selected, so CurrentItemNo returns 0.
  setCurrentRow(-1);
  clearSelection();
}

int ListBox::CurrentItemNo() const {
  QListWidgetItem* item = currentItem();
  // The current item has to be selected as well; an item that is current but not selected gives 0.
  return item && item->isSelected() ? row(item) + 1 : 0;
}

void ListBox::SetCurrentItemNo(int itemNo) {
  // Any number out of range, 0 included, clears both the current row and the selection.
  if (itemNo < 1 || itemNo > count()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  setCurrentRow(itemNo - 1);
}

std::string ListBox::GetItem(int itemNo) const {
  // item() returns null past the end, and numbers below 1 never reach it.
  QListWidgetItem* it = itemNo >= 1 ? item(itemNo - 1) : nullptr;
  return it ? it->text().toStdString() : std::string();
}

rt::Value ListBox::GetItemValue(int itemNo) const {
  QListWidgetItem* it = itemNo >= 1 ? item(itemNo - 1) : nullptr;
  if (!it) return {};
  size_t index = size_t(it->data(kValueRole).toULongLong());
  // An index outside values_ gives NIL rather than reading past the vector.
  return index < values_.size() ? values_[index] : rt::Value();
}

}  // namespace gui
