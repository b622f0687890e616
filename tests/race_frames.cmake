# The racing modes' race frames on the mode harness: the four modules linked
# against the fakes of the race engine, the HUD, the 3D drawing and sound.
kv_mode_test(race_frames_test SOURCES race_frames_test.cpp
  MODULES mode_grand_prix mode_time_attack mode_versus mode_extra_trial)
