# Controllers and per-car input, vibration and dial force, and the recorded
# input, on the runtime's controller emulation; the tests are its host side
# (tests/pad_input.h).
kv_game_test(controls_test SOURCES controls_test.cpp WRAP BuildPadFrame)
kv_game_test(vibration_test SOURCES vibration_test.cpp
  WRAP BuildPadFrame PadGetState PadSetActAlign PadSetAct Nubo_ChargeCycles dbg_printf)
kv_game_test(replay_input_test SOURCES replay_input_test.cpp WRAP BuildPadFrame)
