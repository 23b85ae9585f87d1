// What a window's configured fields decide at run time, without a display: the state it opens
// in, its view's settings, and the framework's zoom hot keys.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <optional>

#include "framework/gtk/gtk.window.h"
#include "framework/gtk/wkg.webview.h"

namespace framework::gtk {
namespace {

WindowConfig window(bool maximized, bool fullscreen) {
  WindowConfig c;
  c.maximized = maximized;
  c.fullscreen = fullscreen;
  return c;
}

services::RestorePlan restored(bool maximize, bool fullscreen) {
  services::RestorePlan p;
  p.maximize = maximize;
  p.fullscreen = fullscreen;
  return p;
}

// The cases show the rule. Without a plan, the configured flags apply unchanged. With a plan, the
// window opens maximized if either the config or the plan says so, while full screen comes from
// the plan alone. So configured full screen with a plan of (false, false) opens in neither state.
TEST(ConfiguredWindow, OpensMaximizedOrFullScreenAsConfiguredThenAsRestored) {
  struct Case {
    WindowConfig config;
    std::optional<services::RestorePlan> plan;
    OpeningState opens;
  };
  const Case cases[] = {
      {window(false, false), std::nullopt, {false, false}},
      {window(true, false), std::nullopt, {true, false}},
      {window(false, true), std::nullopt, {false, true}},
      {window(true, true), std::nullopt, {true, true}},
      {window(false, false), restored(true, false), {true, false}},
      {window(true, false), restored(false, false), {true, false}},   // never unmaximized
      {window(false, true), restored(false, false), {false, false}},  // full screen as saved
      {window(false, false), restored(false, true), {false, true}},
  };
  for (const Case& c : cases) {
    // Both configured flags are streamed as digits, e.g. "10", so a failure names its case.
    SCOPED_TRACE(::testing::Message() << "configured " << c.config.maximized << c.config.fullscreen
                                      << ", restored " << c.plan.has_value());
    // The optional plan is passed as a pointer, which is nullptr when the case has no plan.
    EXPECT_EQ(opening_state(c.config, c.plan ? &*c.plan : nullptr), c.opens);
  }
}

TEST(ConfiguredWindow, TheViewsSettingsFollowTheWindow) {
  WindowConfig c;
  // The next two checks change one setting each. Incognito sets only the first field. Turning
  // javascript off and devtools on flips the second and third fields.
  EXPECT_EQ(view_settings(c), (ViewSettings{false, true, false}));  // persistent website data
  c.incognito = true;
  EXPECT_EQ(view_settings(c), (ViewSettings{true, true, false}));
  c.javascript = false;
  c.devtools = true;
  EXPECT_EQ(view_settings(c), (ViewSettings{true, false, true}));
}

TEST(ZoomHotKeys, CtrlPlusMinusAndZeroZoomTheViewOnlyWhenTheWindowHasThem) {
  constexpr auto kCtrl = GDK_CONTROL_MASK;
  // OR-ing two GdkModifierType values yields an int, so the result has to be cast back to the
  // enum.
  const auto with = [](GdkModifierType a, GdkModifierType b) { return GdkModifierType(a | b); };
  struct Case {
    guint key;
    GdkModifierType modifiers;
    double current;
    std::optional<double> zoom;
  };
  // Each step adds or subtracts 0.2, clamped to [0.2, 10.0], and Ctrl+0 resets to 1.0. For
  // example, 0.3 minus 0.2 gives 0.1, which clamps to 0.2. Shift, Num Lock and Caps Lock are
  // ignored beside Ctrl, while Alt or Super makes the key no hot key.
  const Case cases[] = {
      {GDK_KEY_equal, kCtrl, 1.0, 1.2},
      {GDK_KEY_plus, with(kCtrl, GDK_SHIFT_MASK), 1.0, 1.2},
      {GDK_KEY_KP_Add, with(kCtrl, GDK_MOD2_MASK), 1.0, 1.2},  // with Num Lock on
      {GDK_KEY_equal, with(kCtrl, GDK_LOCK_MASK), 1.0, 1.2},   // with Caps Lock on
      {GDK_KEY_minus, kCtrl, 1.0, 0.8},
      {GDK_KEY_KP_Subtract, kCtrl, 1.0, 0.8},
      {GDK_KEY_0, kCtrl, 2.4, 1.0},
      {GDK_KEY_KP_0, with(kCtrl, GDK_MOD2_MASK), 0.4, 1.0},
      {GDK_KEY_minus, kCtrl, 0.2, 0.2},  // the least
      {GDK_KEY_minus, kCtrl, 0.3, 0.2},
      {GDK_KEY_equal, kCtrl, 10.0, 10.0},  // the most
      {GDK_KEY_equal, GdkModifierType(0), 1.0, std::nullopt},
      {GDK_KEY_equal, with(kCtrl, GDK_MOD1_MASK), 1.0, std::nullopt},  // Ctrl+Alt
      {GDK_KEY_equal, with(kCtrl, GDK_SUPER_MASK), 1.0, std::nullopt},
      {GDK_KEY_9, kCtrl, 1.0, std::nullopt},
      {GDK_KEY_a, kCtrl, 1.0, std::nullopt},
  };
  WindowConfig on;
  on.zoom_hotkeys = true;
  // zoom_hotkeys defaults to false, so every case, even plain Ctrl+=, must give nullopt here.
  const WindowConfig off;  // as configured: the framework's hot keys off
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << gdk_keyval_name(c.key) << " " << c.modifiers << " " << c.current);
    const auto zoom = hotkey_zoom(on, c.key, c.modifiers, c.current);
    // ASSERT stops the iteration before *zoom or *c.zoom could be dereferenced while empty.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value());
    if (zoom) {
      EXPECT_DOUBLE_EQ(*zoom, *c.zoom);
    }
    EXPECT_EQ(hotkey_zoom(off, c.key, c.modifiers, c.current), std::nullopt);
  }

  // Steps out and back in return to 100 % exactly.
  double level = 1.0;
  // Seven steps of 0.2 from 1.0 reach 2.4.
  for (int i = 0; i < 7; ++i) level = *hotkey_zoom(on, GDK_KEY_equal, kCtrl, level);
  EXPECT_DOUBLE_EQ(level, 2.4);
  for (int i = 0; i < 7; ++i) level = *hotkey_zoom(on, GDK_KEY_minus, kCtrl, level);
  // This check compares exactly rather than with EXPECT_DOUBLE_EQ's tolerance. Seven binary
  // floating-point subtractions of 0.2 need not land on exactly 1.0.
  EXPECT_EQ(level, 1.0);
}

}  // namespace
}  // namespace framework::gtk
