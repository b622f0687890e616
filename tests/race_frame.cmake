# The race frame and its car steps. The frame's order is recorded through
# wraps of every step it calls; the car steps run for real with the scrape
# sound and the vibration start recorded; the motion step against hand-worked
# values and a 64-bit reference.
kv_game_test(race_frame_test SOURCES race_frame_test.cpp
  WRAP car_wheel_spin_step car_suspension_step car_push_back_step car_motion_step car_course_distance_step
       car_contact_points car_onto_segment car_surface_step car_collisions car_hit_reaction car_road_position
       car_wheel_step read_car_input player_car_control cpu_cars_update car_track_position)
kv_game_test(car_steps_test SOURCES car_steps_test.cpp WRAP play_se_pan pad_start_pattern car_onto_segment)
kv_game_test(car_motion_test SOURCES car_motion_test.cpp)
# The controlled cars' driving: its sounds, vibration, dial force, random
# numbers and controls recorded or fed through wraps.
kv_game_test(player_car_test SOURCES player_car_test.cpp
  WRAP psx_rand dial_set_force set_pitch_loop_slot pad_start_pattern set_stereo_loop_level course_reverb
       road_side_sound reset_car_anims pad_pressed_action read_car_input)
