# The game's sound layer: start-up and the per-frame step, fades, stop,
# pause and race set-ups, bank loading, reverb and output mode; effects,
# spoken phrases, looping, tyre and scene sounds; the engine channels and the
# positional car sounds; the pan law, the phrase tables and the Doppler
# offsets.
kv_module(game_sound SOURCES sound_core.cpp sound_effects.cpp sound_phrases.cpp sound_data.cpp sound_engine.cpp
    sound_cars.cpp
  DEPS base kernel libsnd libspu libcd libgte startup game_data game_core game_maths game_race game_view_record
       game_music game_car_parts game_afterimage)
