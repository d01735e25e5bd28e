/*
 * Lends the fixture's own console and keyboard to the platform layer for one case, and resets the
 * modules both before and after it while those devices are installed.
 */
#include "support/fixture.hpp"

#include "browse/context.hpp"
#include "control/start_up.hpp"
#include "input/keys.hpp"
#include "input/line_editor.hpp"
#include "platform/platform.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"

namespace quaridex::testing {

void reset_all_modules() {
  screen::reset_video_state();
  screen::reset_window_state();
  input::reset_key_state();
  input::reset_editor_state();
  browse::reset_context_state();
  control::reset_control_state();
}

void QuaridexTest::SetUp() {
  platform::install_console(&console_);
  platform::install_keyboard(&keys_);
  reset_all_modules();
}

void QuaridexTest::TearDown() {
  reset_all_modules();
  // Both devices are members destroyed with the fixture after TearDown, so neither may stay
  // installed.
  platform::install_console(nullptr);
  platform::install_keyboard(nullptr);
}

}  // namespace quaridex::testing
