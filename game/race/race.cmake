# The race engine: car records, controllers and per-car input, vibration and
# dial force, the recorded input, race control, race order, the course's ring
# with its searches, its sections, tables and visibility, the track objects,
# the car packages' texture slots, the race frame and its handlers (the car
# motion step, the cars on the road, their bodies and their collisions), the
# laps and times with the end of a race, the controlled cars' driving, the
# computer cars' set-up, rubber band and driving, the link battle, the race
# introduction's keyed camera, the race camera with its views, and the small
# routines beside them.
kv_module(game_race SOURCES car_record.cpp controls.cpp vibration.cpp replay_input.cpp race_control.cpp course.cpp
    course_sections.cpp track_objects.cpp car_textures.cpp race_order.cpp small_routines.cpp
    link_battle.cpp race_intro.cpp race_frame.cpp race_laps.cpp car_steps.cpp car_motion.cpp car_road.cpp car_body.cpp
    car_collisions.cpp player_car.cpp player_drivetrain.cpp camera.cpp grand_prix.cpp cpu_setup.cpp rubber_band.cpp
    cpu_driving.cpp replay_jobs.cpp
  DEPS base kernel libcomb libgte nubo_file game_core game_maths game_data game_widescreen game_view_record
       game_saves game_save_format game_sound game_music game_interp game_ui game_attract game_loading_screen game_lobby_text game_screen_sprites game_render3d
       game_track_object_draw
       game_afterimage)
