// Qt's own texts in Hungarian once the program has loaded Qt's translations.
#include "platform/gui/translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

QString CancelButtonText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslations, StandardButtonsAndDialogsSpeakHungarian) {
  EXPECT_EQ(CancelButtonText().remove('&'), "Cancel");
  ASSERT_TRUE(gui::LoadQtTranslations());
  EXPECT_EQ(CancelButtonText().remove('&'), QString::fromUtf8("Mégse"));
  // The file dialog's and the print dialog's own labels.
  for (auto [context, text] :
       {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Files of type:"},
        std::pair{"QPrintDialog", "Print"}}) {
    EXPECT_NE(QCoreApplication::translate(context, text), QString(text)) << context << " " << text;
  }
  // Loading again changes nothing.
  EXPECT_TRUE(gui::LoadQtTranslations());
}

}  // namespace
