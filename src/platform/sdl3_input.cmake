# Host controllers (gamepads, keyboard, bindings, rumble) and the event pump.
kv_module(sdl3_input SOURCES sdl3_input.cpp sdl3_input_bindings.cpp DEPS base kernel sdl3_gpu presentation)
