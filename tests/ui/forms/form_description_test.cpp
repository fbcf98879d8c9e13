// SPDX-License-Identifier: GPL-3.0-or-later
// The two form descriptions hold together: every parent exists before its
// controls, names are unique, tab orders run without gaps, and every control
// lies inside what holds it. A toolkit's builder relies on all of it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ui/forms/about_box_description.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/saves_form_description.h"

namespace kallowen::ui::testing {
namespace {

// The tests that loop over the forms take them from this list, so a form entered here is held to
// the same rules as the others.
const FormDef* const kForms[] = {&kForm1, &kAboutBox, &kSavesForm};

TEST(FormDescription, ParentsComeFirstAndNamesAreUnique) {
  for (const FormDef* form : kForms) {
    SCOPED_TRACE(form->name);
    // Menu items and controls share one set of names within a form. The set starts empty for each
    // form, so two forms may use the same name.
    std::set<std::string_view> seen;
    for (const MenuItemDef& item : form->menu) EXPECT_TRUE(seen.insert(item.name).second) << item.name;
    for (const ControlDef& control : form->controls) {
      EXPECT_TRUE(seen.insert(control.name).second) << control.name << " twice";
      // An empty parent means the control sits on the form itself.
      if (control.parent.empty()) continue;
      const ControlDef* parent = FindControl(*form, control.parent);
      ASSERT_NE(parent, nullptr) << control.name;
      // FindControl searches the whole form and also finds a parent listed later, so the order is
      // checked separately, against the names seen so far.
      EXPECT_TRUE(seen.contains(control.parent)) << control.name << " before its parent";
      // A tab sheet may sit on a page control; anything else needs a page or a panel. A button
      // placed straight on a page control fails here.
      const bool pageOfPageControl = control.kind == ControlKind::TabSheet && parent->kind == ControlKind::PageControl;
      const bool inContainer = parent->kind == ControlKind::TabSheet || parent->kind == ControlKind::Panel;
      EXPECT_TRUE(pageOfPageControl || inContainer) << control.name << " in " << parent->name;
    }
  }
}

TEST(FormDescription, TabOrdersRunFromZeroWithoutGapsPerParent) {
  for (const FormDef* form : kForms) {
    SCOPED_TRACE(form->name);
    std::map<std::string_view, std::set<int>> orders;
    std::map<std::string_view, int> stops;
    for (const ControlDef& control : form->controls) {
      // A negative tab order marks a control that is not a tab stop, so it does not count towards
      // its parent's total.
      if (control.tabOrder < 0) continue;
      EXPECT_TRUE(IsVisual(control.kind)) << control.name;
      EXPECT_TRUE(orders[control.parent].insert(control.tabOrder).second) << control.name << " shares its place";
      ++stops[control.parent];
    }
    for (const auto& [parent, taken] : orders) {
      // Distinct orders from zero upwards have no gap when the highest is one less than their
      // count. Orders 0, 1, 3 give 3 against 2 and fail; a repeated place, 0, 1, 1, gives 1
      // against 2 and fails too.
      EXPECT_EQ(*taken.rbegin(), stops[parent] - 1) << "in " << (parent.empty() ? "the form" : parent);
    }
  }
}

TEST(FormDescription, EveryControlLiesInsideWhatHoldsIt) {
  for (const FormDef* form : kForms) {
    SCOPED_TRACE(form->name);
    for (const ControlDef& control : form->controls) {
      if (!IsVisual(control.kind) || control.kind == ControlKind::TabSheet) continue;
      // The form's client area is the limit unless a parent replaces it below.
      int width = form->clientWidth;
      int height = form->clientHeight;
      if (!control.parent.empty()) {
        const ControlDef* parent = FindControl(*form, control.parent);
        ASSERT_NE(parent, nullptr);
        // A page is somewhat smaller than its page control: a loose bound.
        if (parent->kind == ControlKind::TabSheet) parent = FindControl(*form, parent->parent);
        width = parent->bounds.width;
        height = parent->bounds.height;
      }
      // Bounds count from the holder's top left corner, so only the holder's size matters: in one
      // 100 wide, a control at x 10 may be 90 wide but not 91.
      const Bounds& b = control.bounds;
      EXPECT_GT(b.width, 0) << control.name;
      EXPECT_GT(b.height, 0) << control.name;
      EXPECT_GE(b.x, 0) << control.name;
      EXPECT_GE(b.y, 0) << control.name;
      EXPECT_LE(b.x + b.width, width) << control.name;
      EXPECT_LE(b.y + b.height, height) << control.name;
    }
  }
}

TEST(FormDescription, ActivePageAndNamedControlsExist) {
  const ControlDef* pages = FindControl(kForm1, "PageControl1");
  ASSERT_NE(pages, nullptr);
  const ControlDef* active = FindControl(kForm1, pages->activePage);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->parent, pages->name);
  EXPECT_EQ(active->caption, "Flash Write");

  // The constants by which the code addresses controls must name controls of the expected kind;
  // renaming a control in the description alone breaks these lines.
  for (std::string_view name : kWriteButtons) EXPECT_EQ(FindControl(kForm1, name)->kind, ControlKind::Button);
  for (std::string_view name : kReportLines) EXPECT_EQ(FindControl(kForm1, name)->parent, "Panel1");
  EXPECT_EQ(FindControl(kForm1, kStatusLine)->kind, ControlKind::Label);
  EXPECT_EQ(FindControl(kForm1, kDriveList)->kind, ControlKind::DriveComboBox);
  EXPECT_EQ(FindControl(kAboutBox, kAgreeButton)->kind, ControlKind::Button);
  EXPECT_EQ(FindControl(kAboutBox, "Memo1")->lines.size(), 15u);

  EXPECT_EQ(FindControl(kSavesForm, kSavesTree)->kind, ControlKind::TreeView);
  EXPECT_EQ(FindControl(kSavesForm, kSavesLine)->kind, ControlKind::Label);
  for (std::string_view name : kSavesButtons) EXPECT_EQ(FindControl(kSavesForm, name)->kind, ControlKind::Button);
}

TEST(FormDescription, ATreesColumnsFitInsideItBesideItsFrameAndScrollBar) {
  for (const FormDef* form : kForms) {
    for (const ControlDef& control : form->controls) {
      if (control.kind != ControlKind::TreeView) continue;
      SCOPED_TRACE(control.name);
      // Without columns the sum below would be 0 and the width check would pass without checking
      // anything.
      ASSERT_FALSE(control.columns.empty());
      int width = 0;
      for (const ColumnDef& column : control.columns) width += column.width;
      // Comes to 21 pixels, so a tree 400 wide leaves at most 379 for its columns.
      constexpr int kFrameAndScrollBar = 2 * 2 + 17;  // at 96 DPI
      EXPECT_LE(width + kFrameAndScrollBar, control.bounds.width);
    }
  }
}

}  // namespace
}  // namespace kallowen::ui::testing
