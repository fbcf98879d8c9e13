// SPDX-License-Identifier: GPL-3.0-or-later
// TAboutBox's behaviour without a toolkit.
#include <gtest/gtest.h>

#include "tests/ui/forms/fake_views.h"
#include "ui/forms/about_box_controller.h"
#include "ui/forms/about_box_description.h"

namespace kallowen::ui::testing {
namespace {

TEST(AboutBox, EveryTickShowsAgreeAndNothingElse) {
  FakeAboutBoxView view;
  TAboutBoxController box(view);
  const ControlDef* timer = FindControl(kAboutBox, "Timer1");
  ASSERT_NE(timer, nullptr);
  for (int tick = 0; tick < 2; ++tick) {  // the timer is never stopped; later ticks change nothing
    EXPECT_TRUE(box.Invoke(timer->handler));
    EXPECT_EQ(view.visible, (std::map<std::string, bool, std::less<>>{{"OKButton", true}}));
    EXPECT_EQ(view.mainWindowCloses, 0);
  }
}

TEST(AboutBox, NoAndACloseFromTheWindowManagerBothCloseTheMainWindow) {
  const std::vector<std::pair<const char*, std::function<void(TAboutBoxController&)>>> ways{
      {"NO", [](TAboutBoxController& box) { EXPECT_TRUE(box.Invoke(FindControl(kAboutBox, "Button1")->handler)); }},
      {"close from the window manager", [](TAboutBoxController& box) { box.CloseRequested(); }},
  };
  for (const auto& [way, decline] : ways) {
    SCOPED_TRACE(way);
    FakeAboutBoxView view;
    TAboutBoxController box(view);
    decline(box);
    EXPECT_EQ(view.mainWindowCloses, 1);
    EXPECT_TRUE(view.visible.empty());  // "AGREE" stays as it was
  }
}

TEST(AboutBox, UnknownHandlerRunsNothing) {
  FakeAboutBoxView view;
  TAboutBoxController box(view);
  EXPECT_FALSE(box.Invoke("OKButtonClick"));  // "AGREE" ends the dialog by its modal result alone
  EXPECT_TRUE(view.visible.empty());
  EXPECT_EQ(view.mainWindowCloses, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
