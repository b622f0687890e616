# The extra trial module: course and car choice, the race frame of a trial
# against the makers' cars and its results.
kv_module(mode_extra_trial SOURCES extra_trial.cpp DEPS base mode_common)
