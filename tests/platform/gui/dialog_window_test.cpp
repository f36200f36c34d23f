/*
 * Checks that a DialogWindow builds its controls from a named template in dialog units and wires
 * them up. Clicked buttons run the operation registered under their name or open a registered
 * dialog class. Timers arrive as WM_TIMER events through Dispatch, and focus changes reach
 * FocusChange. Probe records each of these so the tests can observe them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/gui/dialog_window.h"

namespace {
// A dialog of the main dialog's template with operations of its own.
class Probe : public gui::DialogWindow {
 public:
  Probe() : gui::DialogWindow(nullptr, "MainDialog") {
    // Registering under "PB3" ties this lambda to the template's button of that name, so clicking
    // it raises started.
    RegisterOperation("PB3", [this] { ++started; });
  }
  int Dispatch(const gui::Event& e) override {
    // Every event is recorded before the base handles it, which lets the timer test see WM_TIMER
    // without changing dispatch.
    events.push_back(e);
    return gui::DialogWindow::Dispatch(e);
  }
  void FocusChange(QWidget* gained, QWidget*) override { lastFocus = gained; }
  int started = 0;
  std::vector<gui::Event> events;
  QWidget* lastFocus = nullptr;
};
}  // namespace

TEST(DialogWindow, BuildsControlsFromItsTemplateInDialogUnits) {
  Probe dlg;
  ASSERT_TRUE(dlg.IsValid());
  EXPECT_EQ(dlg.Template().controls.size(), 31u);
  gui::Control* se1 = dlg.GetControl("SE1");
  ASSERT_NE(se1, nullptr);
  // Lookup by id 104 and by name must yield the same Control object.
  EXPECT_EQ(dlg.GetControlById(104), se1);
  EXPECT_EQ(dlg.GetControl("NOPE"), nullptr);
  // SE1 stands at 5,76 with a width of 237 dialog units.
  EXPECT_EQ(se1->Widget()->x(), dlg.UnitsToPixelsX(5));
  EXPECT_EQ(se1->Widget()->y(), dlg.UnitsToPixelsY(76));
  EXPECT_EQ(se1->Widget()->width(), dlg.UnitsToPixelsX(237));
  EXPECT_EQ(dlg.width(), dlg.UnitsToPixelsX(277));
  // Four horizontal units are one average character of the template's font.
  QFontMetrics fm(dlg.font());
  // The average is taken over 26 upper and 26 lower case letters. UnitsToPixelsX(400)/100 is the
  // pixel width of four units, which must match that average within one pixel.
  double average = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  EXPECT_NEAR(dlg.UnitsToPixelsX(400) / 100.0, average, 1.0);

  // An unknown template still constructs the dialog, but it reports invalid and holds no controls.
  gui::DialogWindow missing(nullptr, "NoSuchTemplate");
  EXPECT_FALSE(missing.IsValid());
  EXPECT_TRUE(missing.Controls().empty());
}

TEST(DialogWindow, ButtonsRunTheOperationOfTheirNameOrOpenTheDialogClass) {
  Probe dlg;
  qobject_cast<QPushButton*>(dlg.GetControl("PB3")->Widget())->click();
  EXPECT_EQ(dlg.started, 1);
  int opened = 0;
  // Only calls whose owner is this dialog are counted, so opening for another owner would fail the
  // check.
  gui::RegisterDialogClass("HelpAbout", [&](gui::DialogWindow* owner) { opened += owner == &dlg; });
  qobject_cast<QPushButton*>(dlg.GetControl("HelpAbout")->Widget())->click();
  EXPECT_EQ(opened, 1);
  // PB4 has neither an operation nor a dialog class, so Invoke reports false.
  EXPECT_FALSE(dlg.Invoke("PB4")) << "a button without an operation does nothing";
}

TEST(DialogWindow, TimersArriveAsTimerEventsInDispatch) {
  Probe dlg;
  // Timer id 100 comes back as the event's wParam.
  dlg.SetTimer(100, 10);
  EXPECT_TRUE(dlg.TimerActive(100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.events.empty(); }, 2000));
  ASSERT_FALSE(dlg.events.empty());
  EXPECT_EQ(dlg.events[0].message, gui::WM_TIMER);
  EXPECT_EQ(dlg.events[0].wParam, 100u);
  dlg.KillTimer(100);
  EXPECT_FALSE(dlg.TimerActive(100));
}

TEST(DialogWindow, FocusChangesReachTheDialogAndStopWhenItIsDestroyed) {
  auto dlg = std::make_unique<Probe>();
  dlg->show();
  // The window must be active for setFocus to take effect and reach FocusChange.
  QApplication::setActiveWindow(dlg.get());
  QWidget* edit = dlg->GetControl("SE1")->Widget();
  edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(dlg->lastFocus, edit);
  dlg.reset();  // the focused control goes with the dialog: no call into the destroyed subclass
  QApplication::processEvents();
}
