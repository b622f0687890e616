# The game's 3D drawing: course items with their handlers (quads, triangles
# and the night course's headlight-lit quads), item loop and check,
# lighting and the cars' lamp instances.
kv_module(game_render3d SOURCES course_items.cpp course_item_loop.cpp course_item_draw.cpp course_grid.cpp
  course_quads.cpp course_triangles.cpp course_night.cpp lighting.cpp car_lamps.cpp
  DEPS base libgte pgxp game_core game_interp game_race game_view_record game_widescreen game_car_parts
       game_afterimage)
# Rotation products on the GTE.
kv_module(game_matrix_products SOURCES matrix_products.cpp DEPS base libgte)
# The race scene's lights and fog, the lit menu objects' lights and the
# screens' light tint.
kv_module(game_scene_lights SOURCES scene_lights.cpp
  DEPS base libgte game_data game_render3d game_view_record game_matrix_products)
# The view record in the view scratch and the geometry set-ups made from it.
kv_module(game_view_record SOURCES view_record.cpp DEPS base libgte game_maths game_data game_race)
# The course backdrop: its per-course fade and block lists, its drawing and
# the check of a loaded model.
kv_module(game_course_backdrop SOURCES course_backdrop.cpp
  DEPS base libgte pgxp game_core game_maths game_data game_interp game_race game_view_record
       game_widescreen)
# The race course pass and the course handler sets.
kv_module(game_course_render SOURCES course_render.cpp
  DEPS base libgte game_core game_interp game_race game_render3d game_scene_lights game_view_record
       game_widescreen)
# Model sets: the walker that draws a model of the current set and the
# check of a loaded set.
kv_module(game_model_sets SOURCES model_sets.cpp
  DEPS base libgte pgxp game_core game_reloc game_interp game_view_record game_widescreen)
# The cars of the race views and the lit car of the menus.
kv_module(game_car_draw SOURCES car_draw.cpp
  DEPS base libgte game_core game_maths game_data game_interp game_race game_reloc game_render3d
       game_model_sets game_car_parts game_view_record)
# The menus' dot logo and the waving cloth flag.
kv_module(game_dot_logo SOURCES dot_logo.cpp
  DEPS base libgte pgxp game_core game_maths game_view_record game_menu_objects)
# The menu screens' 3D objects: their light set-up, the backdrop's model and
# figures with the ring, the opening's turning objects and window, the car
# showcase, the race introduction's start object, and frame models.
kv_module(game_menu_objects SOURCES menu_objects.cpp
  DEPS base libgte pgxp game_core game_maths game_race game_view_record game_model_sets game_car_draw
       game_car_parts game_render3d game_matrix_products game_screen_sprites)
# The cars' part lists with their paint and reflection quads, the shadow
# disc and the flame colours.
kv_module(game_car_parts SOURCES car_parts.cpp car_effects.cpp
  DEPS base libgte pgxp game_core game_interp game_race game_model_sets game_view_record game_widescreen)
# Lit block models: the shiny model of the opening and the records screens
# with its five lit packet modes, and the check of a loaded model.
kv_module(game_lit_model SOURCES lit_model.cpp
  DEPS base libgte pgxp game_core game_data game_interp game_view_record)
# Object-model blocks: the block walk, its packet handlers with the
# subdivided quads, and the check of a loaded file.
kv_module(game_object_models SOURCES object_models.cpp
  DEPS base libgte pgxp game_core game_reloc game_interp game_model_sets game_view_record game_widescreen)
# The track objects' drawing: models by kind, effect kinds with their
# sounds, the level ramp, and the attached light effects with their additive
# light triangles and quads.
kv_module(game_track_object_draw SOURCES track_object_draw.cpp object_lights.cpp object_light_prims.cpp
  DEPS base libgte libgpu pgxp game_core game_maths game_interp game_race game_render3d game_matrix_products
       game_model_sets game_object_models game_view_record game_sound game_sprite_blocks game_fireworks)
# Billboards, animated blocks, sprites and light points of the object-model
# blocks.
kv_module(game_sprite_blocks SOURCES sprite_blocks.cpp
  DEPS base libgte pgxp game_core game_reloc game_interp game_model_sets game_view_record game_widescreen)
# Firework bursts: launch, flight, colour keys, line chains and scene lights.
kv_module(game_fireworks SOURCES fireworks.cpp
  DEPS base libgte game_core game_maths game_matrix_products game_render3d game_scene_lights game_view_record)
# The rear-view mirror: its slide and its backwards view.
kv_module(game_rear_mirror SOURCES rear_mirror.cpp
  DEPS base libgte game_core game_maths game_race game_car_draw game_course_backdrop game_course_render
       game_track_object_draw game_view_record)
