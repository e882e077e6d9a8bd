// A table cell that shows a number and sorts by it, not by its text: the result
// tables of the batch windows sort their scores and counts this way.
#pragma once

#include <QTableWidgetItem>

namespace halvorn {

class TNumberItem : public QTableWidgetItem {
 public:
  TNumberItem(double ParaValue, int ParaDecimals)
      : QTableWidgetItem(QString::number(ParaValue, 'f', ParaDecimals)), mValue(ParaValue) {
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  bool operator<(const QTableWidgetItem& ParaOther) const override {
    const auto* other = dynamic_cast<const TNumberItem*>(&ParaOther);
    return other != nullptr ? mValue < other->mValue : QTableWidgetItem::operator<(ParaOther);
  }

 private:
  double mValue;
};

}  // namespace halvorn
